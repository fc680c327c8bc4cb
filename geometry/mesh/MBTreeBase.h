// The motion-blur tree over moving triangle faces, apart from the face type. Every node keeps a
// velocity and a box that travels with it; nodes split space (x, y, z) or the time interval,
// and a face that straddles a split is referenced from both sides with its moving bounds
// clipped to each. The build always runs on the core's worker threads: the thread that holds
// a large node hands its right half to an idle build record, as the SD-tree does.
//
// Use it through MBTree<Face, ...> (MBTree.h), which adds the face store and the references.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

#include "geometry/mesh/MBTreeTypes.h"
#include "platform/os/CriticalSection.h"
#include "qutils/ThreadManager.h"

namespace QUtils {

namespace os {
class Event;
}
class MBTreeBase;

// Bounds over [0, 1] of a face whose corners move linearly from start to end: the velocity
// is the mean of the corners' displacements.
MovingBounds faceMotionBounds(const float start[3][3], const float end[3][3]);

// Bounds of the parts of a moving face on either side of the split at c on dimension k
// (0, 1, 2 space, compared after subtracting nodeVelocity * time; 3 time), within the node's
// interval [tmin, tmax] cut to [0, 1]. Both parts start empty and carry faceVelocity.
void splitMotionBounds(const float start[3][3], const float end[3][3], const float faceVelocity[3], int k, float c,
                       const float nodeVelocity[3], float tmin, float tmax, MovingBounds& below, MovingBounds& above);

// One build record per worker: runs a subtree of the motion-blur tree.
class MBBuildThread : public ThreadProcedure {
public:
    MBBuildThread() = default;
    ~MBBuildThread() {
        tree = nullptr;
        progress = nullptr;
    }

    // Runs the job's subtree, then frees the record and, as the last running record, wakes the
    // waiting builder. An unbound record does nothing.
    void run() override;

    MBTreeBase* tree = nullptr;
    int busy = 0;
    ProgressCallback* progress = nullptr;
    MotionBuildList list;
    // The job.
    MovingBounds bounds = MovingBounds::empty();
    MBTreeNode** slot = nullptr;
    int level = 0;
    int depth = 0;
};

class MBTreeBase : public GeomTreeBase {
public:
    static constexpr float rayEpsLowValue = 0.999755859375f;   // 1 - 2^-12
    static constexpr float rayEpsHighValue = 1.000244140625f;  // 1 + 2^-12
    static constexpr int handOffMinFaces = 1500;
    // Walks keep their stack on the calling thread: nodes deeper than this become leaves
    // whatever maxDepth says.
    static constexpr int depthLimit = 120;

    explicit MBTreeBase(size_t nodesPerBlock);
    ~MBTreeBase() override;

    // Needs a thread manager: the recursion always runs on a build record.
    void build(ProgressCallback* progress, ThreadManager* threadManager) override;

    // Face limit of a leaf at a level (middle splits above the node).
    int leafLimit(int level) const;

    float rayEpsLow = 0.0f;
    float rayEpsHigh = 0.0f;
    int maxDepth = 60;
    float leafFactor = 2.0f;
    float minLeafSize = 0.0f;
    int multiThreaded = 1;  // 0 builds on one record
    SequenceAllocator<MBTreeNode> nodes;
    MBTreeNode* root = nullptr;  // null when the tree is empty
    // Bounds of all faces at velocity 0 over their interval, slightly enlarged.
    MovingBounds rootBounds = MovingBounds::empty();
    int maxLevel = 0;  // deepest node (all splits counted)

    os::CriticalSection lock;  // guards numRunning and the records' busy flags
    std::atomic<int> numRunning{0};
    int numThreads = 0;  // records used by the last build
    MBBuildThread* threads = nullptr;
    int numRecords = 0;  // records created (at least numThreads after a build)
    os::Event* doneEvent = nullptr;  // exists while a build waits
    ThreadManager* threadManager = nullptr;
    void* faceSource = nullptr;  // handed to the face type to reach its corners

protected:
    // What the face type and its stores supply.
    virtual int faceCount() = 0;
    // Appends one record per face (its bounds over [0, 1]) and grows bounds by each, re-based
    // to velocity 0.
    virtual void appendFaceRecords(MotionBuildList& list, MovingBounds& bounds) = 0;
    virtual void getFaceCorners(void* face, float start[3][3], float end[3][3]) = 0;
    // Makes node a leaf over the first count records of list.
    virtual void fillLeaf(MBTreeNode& node, MotionBuildList& list, int count) = 0;
    virtual void freeFaceRefs() = 0;
    virtual int countFaceRefs() = 0;

    void freeThreadRecords();

private:
    friend class MBBuildThread;
    struct BuildContext;

    void runRecord(MBBuildThread& record);
    void buildNode(MBTreeNode** slot, const MovingBounds& bounds, MotionBuildList& list, int count, int level,
                   BuildContext& context, int depth);
    void prepareThreadRecords(ProgressCallback* progress);
    void waitForRecords(ProgressCallback* progress);
    MBBuildThread* claimFreeRecord();
    void releaseRecord(MBBuildThread& record);
    void startRecord(MBBuildThread& record);
    void logStatistics(ProgressCallback* progress);

    std::exception_ptr workerFailure;  // first failure of a build record, rethrown by build
};

}  // namespace QUtils
