// The triangle mesh as every other subsystem reads it: MeshInfo, whose virtual slots are called
// across library boundaries (their order is fixed and must never change), and
// MeshInfoInterface ("EXT_MESH_INFO"), through which a mesh source hands out its meshes.
#pragma once

#include <cstdint>

#include "framework/plugin/PluginBase.h"
#include "qutils/Boxes.h"
#include "qutils/Types.h"

namespace QUtils {
class QuilContext;
class ProgressCallback;
class ThreadManager;
class QuilShadeData;
struct RayRecord;
struct IntersectionData;
}  // namespace QUtils

class MapChannel;
class MeshShader;
struct BitSet;

// The mesh description that lights hand the core for its GPU path: the first nine slots of every
// mesh, in MeshInfo's order, so that MeshInfo's slots stay where they are.
class MeshInfoBase {
public:
    virtual int getNumVertices() = 0;                   // 0
    virtual int getNumFaces() = 0;                      // 1
    virtual int getNumNormals() = 0;                    // 2
    // DefMeshInfo may keep the core's own list storage here instead of a copy, so treat the array
    // as read-only.
    virtual QUtils::Vector* getVertices() = 0;          // 3
    virtual QUtils::Vector* getNormals() = 0;           // 4
    // Three vertex indices per face, so face f starts at entry 3f. DefMeshInfo::setup reports
    // indices outside the vertex range but still goes on; its own code asks hasFace before
    // following them.
    virtual int* getFaces() = 0;                        // 5
    // In DefMeshInfo, normals that come without indices share the vertex index array, and a list
    // shorter than the face count is padded with -1, which is no index.
    virtual int* getFaceNormals() = 0;                  // 6: three per face, or null
    virtual int getNumMapChannels() = 0;                // 7
    // The position counts through the source's channel list and is not the channel number:
    // positions 0 and 1 may hold channels 1 and 5.
    virtual MapChannel* getMapChannel(int position) = 0;  // 8

protected:
    // Protected and not virtual: no mesh can be deleted through this base, and a virtual
    // destructor here would take a slot and push makeFlatNormals off slot 9.
    ~MeshInfoBase() {}
};

// MeshInfoFace casts the tree's untyped faceSource straight to this class, so the pointer stored
// there must have been a MeshInfo pointer.
class MeshInfo : public MeshInfoBase {
public:
    // Slots 0 to 8 are MeshInfoBase's.
    virtual void makeFlatNormals() = 0;                                              // 9
    virtual ~MeshInfo() {}                                                           // 10
    // DefMeshInfo returns at once when already set up, and accepts null messages, in which case
    // inconsistencies go unreported.
    virtual void setup(QUtils::ProgressCallback* messages) = 0;                      // 11
    virtual QUtils::StaticBox getTransformedBox(const QUtils::TraceTransform& tm) = 0;         // 12
    virtual QUtils::StaticBox getBox() = 0;                                                    // 13
    virtual int findMapChannel(int channel) = 0;                                     // 14
    virtual int getEdgeVisibility(int face) = 0;                                     // 15
    virtual int isEdgeVisible(int face, int edge) = 0;                               // 16
    virtual QUtils::MovingBox getDisplacedMovingBox(const QUtils::Vector& lower, const QUtils::Vector& upper, int smooth,
                                                    float t0, float t1, const QUtils::TraceTransform& tm0,
                                                    const QUtils::TraceTransform& tm1, const QUtils::Matrix& nm0,
                                                    const QUtils::Matrix& nm1, MeshInfo* other) = 0;  // 17
    virtual QUtils::StaticBox getDisplacedBox(const QUtils::Vector& lower, const QUtils::Vector& upper,
                                              const QUtils::TraceTransform& tm, const QUtils::Matrix& nm,
                                              int smooth) = 0;  // 18
    virtual QUtils::MovingBox getMovingBox(MeshInfo* other, const QUtils::TraceTransform& tm0,
                                           const QUtils::TraceTransform& tm1, float t0, float t1) = 0;  // 19
    // Do not count on unit length: DefMeshInfo normalizes the result itself before weighting it by
    // the corner angle.
    virtual QUtils::Vector getFaceNormal(int face) = 0;                                                 // 20
    // In DefMeshInfo a nonzero smooth gives the angle-weighted vertex normal; zero gives the
    // stored normal, or the face normal when the face has none readable. A corner outside 0 to 2
    // gives the default vector.
    virtual QUtils::Vector getCornerNormal(int face, int corner, int smooth) = 0;                       // 21
    virtual QUtils::Vector getSmoothNormal(int face, const QUtils::Vector& bary) = 0;                   // 22
    virtual QUtils::Vector getSurfacePoint(int face, const QUtils::Vector& bary) = 0;                   // 23
    virtual QUtils::Transform getUVWTransform(const QUtils::QuilContext& rc, int channel,
                                              const QUtils::Matrix& m) = 0;            // 24
    virtual QUtils::Vector getUVW(const QUtils::QuilContext& rc, int channel) = 0;     // 25
    virtual float getUVWWeight(const QUtils::QuilContext& rc, int channel) = 0;        // 26
    virtual int getFaceMtlID(const QUtils::QuilContext& rc) = 0;                       // 27
    virtual int zeroQuery() = 0;                                                       // 28
    // Tree faces hold just an index and fetch their corners through getVertices and getFaces, so
    // both arrays must stay in place while the tree is in use.
    virtual int buildFaceTree(QUtils::ThreadManager* threadManager) = 0;               // 29
    virtual int releaseFaceTree() = 0;                                                 // 30
    virtual int intersectRay(QUtils::RayRecord& ray, int instanceNumber) = 0;          // 31
    virtual double getTime() = 0;                                                      // 32
    // The radius must be positive, since DefMeshInfo divides by it. Each sharp edge in reach adds
    // a normal of length 1 - t, scaled by the product of the earlier t values, while its own t
    // scales down what was summed before. With t = 0.5 then 0.25, the edges weigh 0.125 and 0.375,
    // leaving 0.125 for the plain normal, which is added if blend is set. Without blend, the plain
    // normal is used just when no edge counted.
    virtual QUtils::Vector getRoundedNormal(int face, const QUtils::Vector& bary, float radius, int blend) = 0;  // 33
    virtual void shadePoint(QUtils::QuilContext& rc, int face, const QUtils::Vector& bary, int eyeFlag, int rayKind,
                            double time, const QUtils::TraceTransform& tm, const QUtils::Matrix& nm,
                            MeshShader* shader, QUtils::QuilShadeData* outer, int extra,
                            const QUtils::Vector* normal, const QUtils::Vector* position) = 0;  // 34
    virtual int getSurfaceAtUVW(const QUtils::Vector& uvw, int channel, QUtils::IntersectionData& record,
                                const QUtils::TraceTransform& tm, const QUtils::Matrix& nm, float maxDist) = 0;  // 35
    virtual QUtils::Vector* getMapChannelVertices(int position) = 0;                   // 36
    virtual int* getMapChannelFaces(int position) = 0;                                 // 37
    virtual BitSet* getMapChannelVertexFlags(int position) = 0;                        // 38
    // DefMeshInfo::setup also falls back to 1 when its source has no such parameter.
    virtual int getSmoothUVBorders() { return 1; }                                     // 39
    // DefMeshInfo splits the direction into shares of the two edges from corner 0 and applies them
    // to the differences of the corner normals, each first transformed by nm and normalized. With
    // edges (2,0,0) and (0,1,0), direction (1,0,0) gives shares 0.5 and 0, so half the change from
    // corner 0 to corner 1.
    virtual QUtils::Vector getNormalDerivative(int face, const QUtils::Vector& direction,
                                               const QUtils::Matrix& nm) {             // 40
        // Zero means the shading normal does not vary over the face.
        return QUtils::Vector(0.0f, 0.0f, 0.0f);
    }
};

namespace InterfaceIDs {
constexpr InterfaceID MeshInfo = 0xBAD7832AA901ULL;  // "EXT_MESH_INFO"
}

// Handed out by mesh sources. Every getMeshInfo is paired with one releaseMeshInfo, and the
// caller runs setup on the mesh before its first query; both happen during frame set-up.
class MeshInfoInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return InterfaceIDs::MeshInfo; }
    const char* getInterfaceName() const override { return "EXT_MESH_INFO"; }
    // Slot numbers continue those of PluginInterface, so a virtual method added there would shift
    // both of these.
    virtual MeshInfo* getMeshInfo(double time) = 0;        // 5
    virtual void releaseMeshInfo(MeshInfo* mesh) = 0;      // 6
};
