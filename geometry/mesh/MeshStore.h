// The mesh store: a MeshInfo that reads its arrays from a mesh source's parameters at one
// moment of time (setup), shares list storage with the parameters by reference count, and
// derives smoothed normals and map-channel data on first demand.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/plugin/RefArray.h"
#include "geometry/mesh/MeshInfo.h"
#include "platform/os/CriticalSection.h"

namespace QUtils {
class QuilPluginParameter;
}
struct MeshEdges;

// The face tree as ray queries walk it (MeshTracing.cpp).
struct FaceTraceData;

// The source's parameter objects (each may be null: the parameter is absent) and its name,
// used only in messages. None of them is owned.
struct MeshParams {
    QUtils::QuilPluginParameter* vertices = nullptr;
    QUtils::QuilPluginParameter* faces = nullptr;
    QUtils::QuilPluginParameter* normals = nullptr;
    QUtils::QuilPluginParameter* faceNormals = nullptr;
    QUtils::QuilPluginParameter* map_channels = nullptr;
    QUtils::QuilPluginParameter* edge_visibility = nullptr;
    QUtils::QuilPluginParameter* smooth_derivs = nullptr;
    QUtils::QuilPluginParameter* face_mtlIDs = nullptr;
    QUtils::QuilPluginParameter* weld_threshold = nullptr;
    QUtils::QuilPluginParameter* smooth_uv_borders = nullptr;
    const char* name = nullptr;
};

class DefMeshInfo : public MeshInfo {
public:
    DefMeshInfo(const MeshParams& params, double time);
    ~DefMeshInfo() override;
    DefMeshInfo(const DefMeshInfo&) = delete;
    DefMeshInfo& operator=(const DefMeshInfo&) = delete;

    int getNumVertices() override { return numVertices; }
    int getNumFaces() override { return numFaces; }
    int getNumNormals() override { return numNormals; }
    QUtils::Vector* getVertices() override { return vertices; }
    QUtils::Vector* getNormals() override { return normals; }
    int* getFaces() override { return faces; }
    int* getFaceNormals() override { return faceNormals; }
    int getNumMapChannels() override { return numChannels; }
    MapChannel* getMapChannel(int position) override;
    void makeFlatNormals() override;
    void setup(QUtils::ProgressCallback* messages) override;
    QUtils::StaticBox getTransformedBox(const QUtils::TraceTransform& tm) override;
    QUtils::StaticBox getBox() override { return meshBox; }
    int findMapChannel(int channel) override;
    int getEdgeVisibility(int face) override;
    int isEdgeVisible(int face, int edge) override;
    QUtils::MovingBox getDisplacedMovingBox(const QUtils::Vector& lower, const QUtils::Vector& upper, int smooth,
                                            float t0, float t1, const QUtils::TraceTransform& tm0,
                                            const QUtils::TraceTransform& tm1, const QUtils::Matrix& nm0,
                                            const QUtils::Matrix& nm1, MeshInfo* other) override;
    QUtils::StaticBox getDisplacedBox(const QUtils::Vector& lower, const QUtils::Vector& upper,
                                      const QUtils::TraceTransform& tm, const QUtils::Matrix& nm, int smooth) override;
    QUtils::MovingBox getMovingBox(MeshInfo* other, const QUtils::TraceTransform& tm0,
                                   const QUtils::TraceTransform& tm1, float t0, float t1) override;
    QUtils::Vector getFaceNormal(int face) override;
    QUtils::Vector getCornerNormal(int face, int corner, int smooth) override;
    QUtils::Vector getSmoothNormal(int face, const QUtils::Vector& bary) override;
    QUtils::Vector getSurfacePoint(int face, const QUtils::Vector& bary) override;
    QUtils::Transform getUVWTransform(const QUtils::QuilContext& rc, int channel, const QUtils::Matrix& m) override;
    QUtils::Vector getUVW(const QUtils::QuilContext& rc, int channel) override;
    float getUVWWeight(const QUtils::QuilContext& rc, int channel) override;
    int getFaceMtlID(const QUtils::QuilContext& rc) override;
    int zeroQuery() override { return 0; }
    int buildFaceTree(QUtils::ThreadManager* threadManager) override;
    int releaseFaceTree() override;
    int intersectRay(QUtils::RayRecord& ray, int instanceNumber) override;
    double getTime() override { return time; }
    QUtils::Vector getRoundedNormal(int face, const QUtils::Vector& bary, float radius, int blend) override;
    void shadePoint(QUtils::QuilContext& rc, int face, const QUtils::Vector& bary, int eyeFlag, int rayKind,
                    double time, const QUtils::TraceTransform& tm, const QUtils::Matrix& nm, MeshShader* shader,
                    QUtils::QuilShadeData* outer, int extra, const QUtils::Vector* normal,
                    const QUtils::Vector* position) override;
    int getSurfaceAtUVW(const QUtils::Vector& uvw, int channel, QUtils::IntersectionData& record,
                        const QUtils::TraceTransform& tm, const QUtils::Matrix& nm, float maxDist) override;
    QUtils::Vector* getMapChannelVertices(int position) override;
    int* getMapChannelFaces(int position) override;
    BitSet* getMapChannelVertexFlags(int position) override;
    int getSmoothUVBorders() override { return smoothUVBorders; }
    QUtils::Vector getNormalDerivative(int face, const QUtils::Vector& direction, const QUtils::Matrix& nm) override;

    // Face f exists and its three vertex indices name existing vertices. Other faces were
    // reported at set-up and count as degenerate: no area, no normals, no place in trees.
    bool hasFace(int f) const { return f >= 0 && f < numFaces && (faceFlags[f] & kVerticesOK); }
    // Face f has three readable entries in the face-normal array naming existing normals.
    bool hasFaceNormals(int f) const { return f >= 0 && f < numFaces && (faceFlags[f] & kNormalsOK); }
    // Bytes the ray queries hold while the face tree is in use (the walk's copy only), beside
    // the memory figure that building and releasing report; 0 without a tree.
    uint64_t faceTreeHeldBytes() const;

protected:
    enum : uint8_t { kVerticesOK = 1, kNormalsOK = 2 };

    void releaseAll();
    void readChannels(QUtils::ProgressCallback* messages);
    void validateFaces();
    void ensureSmoothNormals();
    void computeSmoothNormals();
    MapChannel* channelAtHit(int channel);

    MeshParams params;
    double time;

    QUtils::RefArray<QUtils::Vector> vertexArray;
    int numVertices = 0;
    QUtils::Vector* vertices = nullptr;

    QUtils::RefArray<int> faceArray;
    int numFaces = 0;
    int* faces = nullptr;

    QUtils::RefArray<QUtils::Vector> normalArray;
    int numNormals = 0;
    QUtils::Vector* normals = nullptr;

    QUtils::RefArray<int> faceNormalArray;
    int* faceNormals = nullptr;
    int numFaceNormalFaces = 0;  // faces the face-normal list gave (the array is padded to numFaces)

    MapChannel* channels = nullptr;  // owned records
    int numChannels = 0;

    QUtils::RefArray<int> edgeVisibility;
    QUtils::RefArray<int> mtlIDArray;
    int* mtlIDs = nullptr;

    QUtils::Vector* smoothNormals = nullptr;
    std::atomic<int> normalsReady{0};
    QUtils::os::CriticalSection normalsLock;

    QUtils::StaticBox meshBox;
    int smoothUVBorders = 1;
    int isSetUp = 0;

    uint8_t* faceFlags = nullptr;  // per face: kVerticesOK, kNormalsOK

    // Ray queries: from the first buildFaceTree until its uses drop to zero, the compact copy
    // of the face tree that the walk reads (each leaf's faces stored together). The tree
    // itself is freed once copied: nothing reads it after that. Building and releasing take
    // faceTreeLock: on-demand instances of one mesh may generate at once, and the first
    // builds the tree the others then share.
    uint64_t faceTreeMemory() const;
    void freeFaceTree();
    // Per face, whether it goes into the face tree: it exists and has an area worth a place
    // there. Checked on the thread manager's workers for a large mesh.
    std::vector<uint8_t> facesWithArea(QUtils::ThreadManager* threadManager) const;
    FaceTraceData* traceData = nullptr;
    int faceTreeUses = 0;
    QUtils::os::CriticalSection faceTreeLock;

    // Rounded edges: edge records built on first use under edgeLock (MeshEdges.cpp).
    void ensureEdges();
    MeshEdges* edges = nullptr;
    std::atomic<int> edgesReady{0};
    QUtils::os::CriticalSection edgeLock;
};

// The mesh store as sources hand it out: shared by reference count, 1 at creation.
class MeshInfoTime : public DefMeshInfo {
public:
    MeshInfoTime(const MeshParams& params, double time) : DefMeshInfo(params, time) {}
    int refCount = 1;
};
