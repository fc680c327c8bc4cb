// The SD-tree over triangle faces, apart from the face type: a tree of axis-aligned split
// planes whose leaves reference faces; a face that straddles a plane is referenced from both
// sides with its box clipped exactly to each side. The build can share its work with the
// core's worker threads: the thread that holds a large node hands its right half to an idle
// build record.
//
// Use it through SDTree<Face, ...> (SDTree.h), which adds the face store and the references.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

#include "geometry/mesh/SDTreeTypes.h"
#include "geometry/mesh/TreeBuildThreads.h"
#include "platform/os/CriticalSection.h"

namespace QUtils {

namespace os {
class Event;
}

// Bounds of the parts of a triangle below and above the plane at `position` on `axis`:
// corners on a side (or on the plane) and the points where edges cross the plane, whose
// coordinate on the axis is exactly `position`. Both boxes are grown from their contents.
void classifyTriangle(const float corners[3][3], int axis, float position, TreeBox& below, TreeBox& above);

// Widens every side by 2^(e - 13), e the binary exponent of that side's coordinate (mantissa
// in [0.5, 1); 0 for 0.0), so that faces on the box's sides lie safely inside it.
void enlargeTreeBox(TreeBox& box);

class SDTreeBase : public GeomTreeBase {
public:
    // Tolerance factors a walk may use, set by every build.
    static constexpr float rayEpsLowValue = 0.999755859375f;   // 1 - 2^-12
    static constexpr float rayEpsHighValue = 1.000244140625f;  // 1 + 2^-12
    // Nodes with more faces than this may be handed to another build record.
    static constexpr int handOffMinFaces = 1500;

    explicit SDTreeBase(size_t nodesPerBlock);
    ~SDTreeBase() override;

    void build(ProgressCallback* progress, ThreadManager* threadManager) override;

    // Face limit of a leaf at a level (middle splits above the node).
    int leafLimit(int level) const;

    float rayEpsLow = 0.0f;
    float rayEpsHigh = 0.0f;
    float leafFactor = 2.0f;  // scales the leaf limit
    float minLeafSize = 0.0f;  // nodes with a shorter box diagonal (at least 1e-6) become leaves
    int maxDepth = 60;         // deepest split depth
    int multiThreaded = 1;     // 0 builds on the calling thread
    SDTreeNode* root = nullptr;  // null only before the first build and after freeTree
    TreeBox bbox = TreeBox::empty();  // box of all faces, slightly enlarged
    SequenceAllocator<SDTreeNode> nodes;

    // Statistics of the last build.
    int maxLevel = 0;   // most middle splits above a node
    int numLeaves = 0;
    int levelSum = 0;   // sum of the leaves' levels
    // Most splits of any kind above a node: a walk's stack never needs more entries than this.
    int maxNodeDepth = 0;

    os::CriticalSection lock;         // guards numRunning and the records' busy flags
    std::atomic<int> numRunning{0};   // records started and not yet finished
    int numThreads = 0;               // build records; 0 until the first threaded build
    SDBuildThread* threads = nullptr;
    os::Event* doneEvent = nullptr;  // exists while a threaded build waits
    ThreadManager* threadManager = nullptr;  // of the last build
    void* faceSource = nullptr;  // handed to the face type to reach its vertices

protected:
    // What the face type and its stores supply.
    virtual int faceCount() = 0;
    // Appends one record per face (the box of its corners) and grows bounds by it.
    virtual void appendFaceRecords(FaceBuildList& list, ProgressCallback* progress, TreeBox& bounds) = 0;
    virtual void classifyFace(void* face, int axis, float position, TreeBox& below, TreeBox& above) = 0;
    // Makes node a leaf over the first count records of list.
    virtual void fillLeaf(SDTreeNode& node, FaceBuildList& list, int count) = 0;
    virtual void freeFaceRefs() = 0;
    virtual int countFaceRefs() = 0;

    void freeThreadRecords();
    // The stop query between faces; false without a progress object.
    static bool isStopRequested(ProgressCallback* progress);

private:
    friend class SDBuildThread;
    struct BuildContext;

    // How a node's records went to its children.
    struct Distribution {
        int leftCount = 0;
        int rightCount = 0;
        TreeBox leftFaces = TreeBox::empty();  // bounds of the records of each child
        TreeBox rightFaces = TreeBox::empty();
        bool stopped = false;  // a stop request cut the distribution short
    };

    void runRecord(SDBuildThread& record);
    Distribution distribute(FaceBuildList& list, int count, int axis, float position, FaceBuildList& rightList,
                            ProgressCallback* progress);
    // Fills node from the first count records of list, whose boxes span recordBounds.
    void buildNode(SDTreeNode* node, const TreeBox& box, const TreeBox& recordBounds, FaceBuildList& list, int count,
                   int level, BuildContext& context, int depth);
    bool isTooSmall(const TreeBox& box) const;
    void makeLeaf(SDTreeNode& node, FaceBuildList& list, int count, int level, BuildContext& context);
    void prepareThreadRecords(ProgressCallback* progress);
    void buildThreaded(ProgressCallback* progress, const TreeBox& recordBounds);
    SDBuildThread* claimFreeRecord();
    void releaseRecord(SDBuildThread& record);
    void startRecord(SDBuildThread& record);
    void mergeStatistics(const BuildContext& context);
    void logStatistics(ProgressCallback* progress, int faces);

    std::exception_ptr workerFailure;  // first failure of a build record, rethrown by build
};

}  // namespace QUtils
