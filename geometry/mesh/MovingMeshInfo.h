// A mesh over a motion segment: the mesh infos at the segment's start and end, paired so that
// rays can be traced at any moment between them through a motion-blur tree; and the cache in
// which a mesh source shares such pairs by their two times.
#pragma once

#include <cstdint>

#include "framework/plugin/Table.h"
#include "platform/os/CriticalSection.h"
#include "geometry/mesh/MBTree.h"
#include "geometry/mesh/MeshInfo.h"

// A face of a moving mesh by its index: corners from the start mesh at time 0 and from the end
// mesh at time 1, through the same vertex indices. The owner adds only faces whose indices are
// valid in both meshes.
struct MeshInfoFace_mb {
    int32_t index = 0;

    // faceSource is the moving mesh (DefMovingMeshInfo).
    void getCorners(void* faceSource, float start[3][3], float end[3][3]) const;
};

class MeshInfoTree_mb : public QUtils::MBTree<MeshInfoFace_mb, 1000, 1000> {};

// Its virtual slots are called across library boundaries: their order is fixed.
class MovingMeshInfo {
public:
    virtual MeshInfo* getFirstMesh() = 0;                                                   // 0
    virtual MeshInfo* getSecondMesh() = 0;                                                  // 1
    virtual MeshInfo* getEndMesh() = 0;                                                     // 2
    // Takes one use of the tree, building it on the first; the memory it took, or 0.
    virtual int buildMotionTree(QUtils::ThreadManager* threadManager) = 0;                 // 3
    // Drops one use; the memory freed with the last, or 0.
    virtual int releaseMotionTree() = 0;                                                    // 4
    // time: 0 at the segment's start, 1 at its end. 1 on a closer hit.
    virtual int intersectMovingRay(QUtils::RayRecord& ray, int instanceNumber, float time) = 0;  // 5

protected:
    ~MovingMeshInfo() = default;
};

// The pair does not own its meshes: their references belong to whoever made it. When the two
// meshes differ in vertex or face count the pair does not move: everything goes through the
// start mesh and its own face tree.
class DefMovingMeshInfo : public MovingMeshInfo {
public:
    DefMovingMeshInfo(MeshInfo* first, MeshInfo* second);
    // Gives back the uses of the start mesh's face tree this pair still holds.
    virtual ~DefMovingMeshInfo();
    DefMovingMeshInfo(const DefMovingMeshInfo&) = delete;
    DefMovingMeshInfo& operator=(const DefMovingMeshInfo&) = delete;

    MeshInfo* getFirstMesh() override { return firstMesh; }
    MeshInfo* getSecondMesh() override { return secondMesh; }
    MeshInfo* getEndMesh() override { return endMesh; }
    int buildMotionTree(QUtils::ThreadManager* threadManager) override;
    int releaseMotionTree() override;
    int intersectMovingRay(QUtils::RayRecord& ray, int instanceNumber, float time) override;

    bool isMoving() const { return firstMesh != endMesh; }
    MeshInfoTree_mb* getMotionTree() const { return motionTree; }
    int getTreeUses() const { return treeUses; }

protected:
    MeshInfo* firstMesh;
    MeshInfo* secondMesh;
    MeshInfo* endMesh;
    int treeUses = 0;  // uses taken (of the motion tree, or of the start mesh's face tree)
    MeshInfoTree_mb* motionTree = nullptr;
    // Held while the tree is built or released: on-demand instances share the pair.
    QUtils::os::CriticalSection treeLock;

private:
    void fillMotionTree();
};

class MovingMeshInfoReference : public DefMovingMeshInfo {
public:
    MovingMeshInfoReference(MeshInfo* first, MeshInfo* second) : DefMovingMeshInfo(first, second) {}
    int refCount = 1;
};

// The moving meshes a mesh source has handed out, shared by their two times. Changed only
// during frame set-up and clean-up, one thread at a time. The cache owns no pair: each lives
// until its last reference is released.
class MovingMeshCache {
public:
    // times within this of a cached pair's times find that pair
    static constexpr float timeTolerance = 1e-6f;

    MovingMeshCache() : entries(100) {}
    MovingMeshCache(const MovingMeshCache&) = delete;
    MovingMeshCache& operator=(const MovingMeshCache&) = delete;

    // The cached pair for (t0, t1) with one more reference, or a new pair of the source's meshes
    // at t0 and t1 (set up without a message sink).
    MovingMeshInfoReference* get(MeshInfoInterface* source, double t0, double t1);
    // Drops a reference; the last one gives both meshes back to the source and deletes the
    // pair. A pair not in the cache is deleted at once.
    void release(MeshInfoInterface* source, MovingMeshInfoReference* mesh);

    int size() const { return entries.count(); }
    MovingMeshInfoReference* entry(int i) const { return entries[i]; }

private:
    QUtils::Table<MovingMeshInfoReference*> entries;  // released entries are null and reused
};
