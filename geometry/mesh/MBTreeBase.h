// The motion-blur tree over moving triangle faces, apart from the face type. Every node keeps a
// velocity and a box that travels with it; nodes split space (x, y, z) or the time interval,
// and a face that straddles a split is referenced from both sides with its moving bounds
// clipped to each. A split that would copy too many faces to both sides is refused, and one
// that would copy every face leaves the node a leaf. The build always runs on the core's worker
// threads: the thread that holds a large node hands its right half to an idle build record, as
// the SD-tree does.
//
// Use it through MBTree<Face, ...> (MBTree.h), which adds the face store and the references.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/mesh/FaceTreeBase.h"
#include "geometry/mesh/MBTreeTypes.h"

namespace QUtils {

// Bounds over [0, 1] of a face whose corners move linearly from start to end: the velocity
// is the mean of the corners' displacements.
MovingBounds faceMotionBounds(const float start[3][3], const float end[3][3]);

// Bounds of the parts of a moving face on either side of the split at c on dimension k
// (0, 1, 2 space, compared after subtracting nodeVelocity * time; 3 time), within the node's
// interval [tmin, tmax] cut to [0, 1]. Both parts start empty and carry faceVelocity.
void splitMotionBounds(const float start[3][3], const float end[3][3], const float faceVelocity[3], int k, float c,
                       const float nodeVelocity[3], float tmin, float tmax, MovingBounds& below, MovingBounds& above);

// The per-node jitter generator of the candidate middles: a 48-bit linear congruential step
// stirred by the sine of the state, so that middles depend only on the node's depth and the
// tree is the same on every build. The state starts as the depth, with one step taken.
class MBTreeJitter {
public:
    explicit MBTreeJitter(int depth);
    // The next value in [0, 1): one step, then the state's top 30 bits times 2^-30.
    float next();

private:
    void step();
    uint64_t state;
};

// One build record per worker: runs a subtree of the motion-blur tree.
class MBBuildThread : public BuildThread<MotionBuildRecord> {
public:
    // The job.
    MovingBounds bounds = MovingBounds::empty();
    MBTreeNode** slot = nullptr;
    int level = 0;
    int depth = 0;
};

// The settings are FaceTreeBase's: minLeafSize has no lower floor here, and with multiThreaded
// 0 the build runs on one record.
class MBTreeBase : public FaceTreeBase {
public:
    // Walks keep their stack on the calling thread: nodes deeper than this become leaves
    // whatever maxDepth says.
    static constexpr int depthLimit = 120;

    explicit MBTreeBase(size_t nodesPerBlock);
    ~MBTreeBase() override;

    // Without a thread manager the recursion runs on one record on the calling thread.
    void build(ProgressCallback* progress, ThreadManager* threadManager) override;

    SequenceAllocator<MBTreeNode> nodes;
    MBTreeNode* root = nullptr;  // null when the tree is empty
    // Bounds of all faces at velocity 0 over their interval, slightly enlarged.
    MovingBounds rootBounds = MovingBounds::empty();
    int maxLevel = 0;  // deepest node (all splits counted)

    // Kept from build to build; numThreads of them are used by the last build.
    MBBuildThread* threads = nullptr;
    int numRecords = 0;  // records created (at least numThreads after a build)

protected:
    // What the face type supplies (FaceTreeStores supplies the stores' part).
    // Appends one record per face (its bounds over [0, 1]) and grows bounds by each, re-based
    // to velocity 0.
    virtual void appendFaceRecords(MotionBuildList& list, MovingBounds& bounds) = 0;
    virtual void getFaceCorners(void* face, float start[3][3], float end[3][3]) = 0;
    // Makes node a leaf over the first count records of list.
    virtual void fillLeaf(MBTreeNode& node, MotionBuildList& list, int count) = 0;

    void freeThreadRecords();

    BuildThreadBase& record(int index) override { return threads[index]; }
    void runJob(BuildThreadBase& record) override;

private:
    struct BuildContext;

    void buildNode(MBTreeNode** slot, const MovingBounds& bounds, MotionBuildList& list, int count, int level,
                   BuildContext& context, int depth);
    void prepareThreadRecords(ProgressCallback* progress);
    void logStatistics(ProgressCallback* progress);
};

}  // namespace QUtils
