// One map channel of a mesh: UVW vertices and one UVW triangle per mesh face (UVW face i
// belongs to mesh face i). Answers UVW points, UVW frames and weights at hits, marks the UVW
// vertices on UV borders, and finds the face and weights of a UVW point through a UV tree.
// Derived data is built on first use under the channel's lock and then read without locking.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/plugin/RefArray.h"
#include "geometry/mesh/BitSet.h"
#include "platform/os/CriticalSection.h"
#include "qutils/Types.h"

namespace QUtils {
class QuilContext;
}
class MeshInfo;
class UVTree;

// Flag-word bits of a hit that choose how the frame is taken.
constexpr int kFlatFramesFlag = int(0x80000000u);
constexpr int kInterpolatedFramesFlag = 0x40000000;

class MapChannel {
public:
    MapChannel();
    ~MapChannel();
    MapChannel(const MapChannel&) = delete;
    MapChannel& operator=(const MapChannel&) = delete;

    // The mesh passes itself as mesh: the channel reads vertex positions and faces through it.
    virtual void computeVertexFrames(MeshInfo* mesh);                                                   // 0
    virtual void getVertexFrame(int face, int corner, QUtils::Vector frame[3], MeshInfo* mesh);         // 1
    virtual void getFrame(const QUtils::QuilContext& rc, QUtils::Vector frame[3], MeshInfo* mesh);      // 2
    // The frame at the hit in out[0..2], the UVW point in out[3].
    virtual void getUVWTransform(const QUtils::QuilContext& rc, QUtils::Vector out[4], MeshInfo* mesh); // 3
    virtual void getUVW(QUtils::Vector& out, const QUtils::QuilContext& rc);                            // 4
    virtual float getUVWWeight(const QUtils::QuilContext& rc);                                          // 5
    virtual void releaseDerived();                                                                      // 6
    virtual BitSet* getVertexFlags(MeshInfo* mesh);                                                     // 7
    virtual void maskVertexFlags(MeshInfo* mesh, const BitSet* geometric);                              // 8
    // Face whose UVW triangle holds (s, t) (t measured from the top of UV space) and its
    // corner weights; else the nearest face within maxDist; else -1 with weights untouched.
    virtual int findUVW(const QUtils::Vector& uvw, float weights[3], float maxDist);                    // 9

    // Filled by the owner while it sets the mesh up, before any query.
    void setVertices(const QUtils::RefArray<QUtils::Vector>& list, int count);
    void setFaces(const QUtils::RefArray<int>& list, int faceCount);
    // Marks the faces whose UVW indices can be read (index below the face count, every
    // corner naming an existing UVW vertex); the others answer as if the channel had no data.
    void validateFaces();

    bool hasFace(int face) const { return face >= 0 && face < numFaces && faceOK[face]; }

    int channel = -1;
    int numFaces = 0;
    int* faces = nullptr;
    QUtils::RefArray<int> faceArray;
    int numVertices = 0;
    QUtils::Vector* vertices = nullptr;
    QUtils::RefArray<QUtils::Vector> vertexArray;
    BitSet vertexFlags;
    std::atomic<int> flagsReady{0};
    QUtils::Vector* vertexFrames = nullptr;
    std::atomic<int> framesReady{0};
    int smoothFrames = 0;
    QUtils::os::CriticalSection lock;
    std::atomic<UVTree*> uvTree{nullptr};

private:
    void ensureVertexFrames(MeshInfo* mesh);
    bool faceFrameAt(int face, MeshInfo* mesh, QUtils::Vector frame[3]) const;
    void buildVertexFlags(MeshInfo* mesh);
    UVTree* ensureUVTree();

    uint8_t* faceOK = nullptr;  // per face: 1 when its UVW indices can be read
};
