// The SD-tree over triangle faces, apart from the face type: a tree of axis-aligned split
// planes whose leaves reference faces; a face that straddles a plane is referenced from both
// sides with its box clipped exactly to each side. The build can share its work with the
// core's worker threads: the thread that holds a large node hands its right half to an idle
// build record.
//
// Use it through SDTree<Face, ...> (SDTree.h), which adds the face store and the references.
#pragma once

#include <cstddef>

#include "geometry/mesh/FaceTreeBase.h"
#include "geometry/mesh/StoreRun.h"

namespace QUtils {

// Bounds of the parts of a triangle below and above the plane at `position` on `axis`:
// corners on a side (or on the plane) and the points where edges cross the plane, whose
// coordinate on the axis is exactly `position`. Both boxes are grown from their contents.
void classifyTriangle(const float corners[3][3], int axis, float position, TreeBox& below, TreeBox& above);

// A node's split: the axis (-1 for none: the node becomes a leaf), the plane's position and the
// children's level.
struct SDTreeSplit {
    int axis = -1;
    float position = 0.0f;
    int childLevel = 0;
};

// A split choice that replaces the middle-and-empty-space one for a tree that sets
// SDTreeBase::splitSearch (the mesh trees leave it null). Such a tree has no leaf limit: the
// search decides when a node stays a leaf. splitsAbove counts every split between the root and
// the node (0 at the root), level the middle splits; faces bounds the first count records of
// list.
class SDTreeSplitSearch {
public:
    virtual SDTreeSplit search(FaceBuildList& list, int count, const TreeBox& box, const TreeBox& faces, int level,
                               int splitsAbove) const = 0;

protected:
    ~SDTreeSplitSearch() {}
};

// One build record per worker: runs a subtree of the SD-tree.
class SDBuildThread : public BuildThread<FaceBuildRecord> {
public:
    void setJob(SDTreeNode* jobSlot, const TreeBox& jobBox, const TreeBox& jobFaces, int jobLevel, int jobDepth) {
        slot = jobSlot;
        box = jobBox;
        faces = jobFaces;
        level = jobLevel;
        depth = jobDepth;
    }

    // Runs of the node and reference stores this record's jobs take from, for one build.
    StoreRun nodeRun;
    StoreRun refRun;

    // The job.
    TreeBox box = TreeBox::empty();
    TreeBox faces = TreeBox::empty();  // bounds of the records in list
    SDTreeNode* slot = nullptr;
    int level = 0;
    int depth = 0;
};

// The settings are FaceTreeBase's: minLeafSize is raised to at least 1e-6, and multiThreaded 0
// builds on the calling thread.
class SDTreeBase : public FaceTreeBase {
public:
    explicit SDTreeBase(size_t nodesPerBlock);
    ~SDTreeBase() override;

    void build(ProgressCallback* progress, ThreadManager* threadManager) override;

    SDTreeNode* root = nullptr;  // null only before the first build and after freeTree
    TreeBox bbox = TreeBox::empty();  // box of all faces, slightly enlarged
    SequenceAllocator<SDTreeNode> nodes;

    // Statistics of the last build.
    int maxLevel = 0;   // most middle splits above a node
    int numLeaves = 0;
    int levelSum = 0;   // sum of the leaves' levels
    // Most splits of any kind above a node: a walk's stack never needs more entries than this.
    int maxNodeDepth = 0;

    // Created by the first threaded build (numThreads of them), kept until freeTree.
    SDBuildThread* threads = nullptr;
    // Chooses the splits in place of the middle-and-empty-space choice when set.
    const SDTreeSplitSearch* splitSearch = nullptr;
    // Refuses a middle-and-empty-space split that would copy too many faces to both sides
    // (FaceTreeBase::duplicatesTooMany); the mesh trees leave it off. Whatever the setting, a
    // split that would copy every face of a node to both sides leaves the node a leaf.
    bool limitsCopies = false;

protected:
    // What the face type supplies (FaceTreeStores supplies the stores' part).
    // Appends one record per face (the box of its corners) and grows bounds by it.
    virtual void appendFaceRecords(FaceBuildList& list, ProgressCallback* progress, TreeBox& bounds) = 0;
    virtual void classifyFace(void* face, int axis, float position, TreeBox& below, TreeBox& above) = 0;
    // Reads that lead to a face's corners, in stages: stage s of n faces may read what stages
    // before it asked for. Stage 0 asks for the faces themselves.
    virtual int prefetchStages() const = 0;
    virtual void prefetchCorners(void* const* faces, int n, int stage) = 0;
    // Makes node a leaf over the first count records of list, its references taken from refRun
    // where a build record builds it (null otherwise).
    virtual void fillLeaf(SDTreeNode& node, FaceBuildList& list, int count, StoreRun* refRun) = 0;
    // Ends a build record's run of the reference store.
    virtual void releaseRefRun(StoreRun& refRun) = 0;

    // The level and depth of the root in a build on the calling thread (a threaded build's
    // root has level 1 and depth 1).
    virtual int unthreadedRootLevel() const { return 1; }
    // Whether a node at this level and depth becomes a leaf for lying too deep.
    virtual bool isTooDeep(int level, int depth) const {
        (void)level;
        return maxDepth < depth;
    }

    void freeThreadRecords();
    // The stop query between faces; false without a progress object.
    static bool isStopRequested(ProgressCallback* progress);

    BuildThreadBase& record(int index) override { return threads[index]; }
    void runJob(BuildThreadBase& record) override;
    // The statistics a build with a progress object logs at its end.
    virtual void logStatistics(ProgressCallback* progress, int faces);
    // Their lines from the face count on, each ended by lineEnd, with depth as the tree depth.
    void logStatisticLines(ProgressCallback* progress, int faces, int depth, const char* lineEnd);

private:
    struct BuildContext;

    // How a node's records went to its children.
    struct Distribution {
        int leftCount = 0;
        int rightCount = 0;
        TreeBox leftFaces = TreeBox::empty();  // bounds of the records of each child
        TreeBox rightFaces = TreeBox::empty();
        bool stopped = false;  // a stop request cut the distribution short
        int totalChange = 0;   // records kept on both sides minus those kept on neither
    };

    // Distributes the records, stopping early on a stop request; the progress total is the
    // caller's to adjust (addToTotal).
    Distribution distribute(FaceBuildList& list, int count, int axis, float position, FaceBuildList& rightList,
                            ProgressCallback* progress);
    void addToTotal(ProgressCallback* progress, int change);
    // The root step of a large threaded build on the calling thread, its records distributed
    // on the workers: the right child starts on a record of its own, first goes on with the
    // left one. Leaves first as it was where the root makes a leaf or no record is free.
    void splitRootOnWorkers(SDBuildThread& first);
    Distribution distributeOnWorkers(FaceBuildList& list, int axis, float position, FaceBuildList& rightList);
    // Fills node from the first count records of list, whose boxes span recordBounds.
    void buildNode(SDTreeNode* node, const TreeBox& box, const TreeBox& recordBounds, FaceBuildList& list, int count,
                   int level, BuildContext& context, int depth);
    bool isTooSmall(const TreeBox& box) const;
    SDTreeNode* newChildren(BuildContext& context);
    // Whether a node is made a leaf before any split is looked for.
    bool makesLeafFirst(const TreeBox& box, const TreeBox& faces, int count, int level, int depth) const;
    void makeLeaf(SDTreeNode& node, FaceBuildList& list, int count, int level, BuildContext& context);
    void prepareThreadRecords(ProgressCallback* progress);
    void buildThreaded(ProgressCallback* progress, const TreeBox& recordBounds);
    void releaseStoreRuns();
    void mergeStatistics(const BuildContext& context);
    // The split of a node that is not made a leaf first, or none.
    SDTreeSplit splitOf(FaceBuildList& list, int count, const TreeBox& box, const TreeBox& faces, int level,
                        int depth) const;

    int rootDepth = 1;  // of the current build
};

}  // namespace QUtils
