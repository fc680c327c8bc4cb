// SDTree<Face, N, M>: the SD-tree over faces of one type (see SDTreeBase.h for the tree and
// its build).
//
// Use:
//   1. append the faces with addFace (the tree keeps them until freeTree);
//   2. set faceSource if the face type reads its corners through it, and optionally
//      leafFactor, minLeafSize, maxDepth, multiThreaded;
//   3. build(progress, threadManager) (both may be null); a rebuild keeps the faces;
//   4. walk from root: an inner node splits its box at split on axis() into children()[0]
//      (below) and children()[1] (above); a leaf lists count faces at leafFaces(node).
//      A walk's stack needs at most maxNodeDepth + 1 entries. Queries take no lock, and the
//      tree must not be queried while it builds.
//
// The face type gives the build its corners:
//   // First corner and the edges to the second and third corners (record boxes use
//   // corner + edge).
//   void getCornerAndEdges(void* faceSource, float corner[3], float edge1[3], float edge2[3]) const;
//   // The three corners, for clipping a face that straddles a split plane.
//   void getCorners(void* faceSource, float corners[3][3]) const;
// and, if a record's box must be the box of the corners themselves (corner + edge may round
// off a corner):
//   static constexpr bool boxFromCorners = true;
// and, if its corners lie behind further reads (the face object itself is always prefetched):
//   static constexpr int prefetchStages = ...;
//   // Asks for what stage `stage` needs; stage s may read what stages before it asked for.
//   void prefetchCorners(void* faceSource, int stage) const;
//
// N and M are the elements per block of the face store (N) and of the node and
// face-reference stores (M); memory is counted in whole blocks (FaceTreeStores).
#pragma once

#include <type_traits>
#include <vector>

#include "geometry/mesh/Prefetch.h"
#include "geometry/mesh/SDTreeBase.h"

namespace QUtils {

// Face types whose corners need no reads beyond the face itself declare no stages.
template <class Face, class = void>
struct FacePrefetchStages : std::integral_constant<int, 0> {};
template <class Face>
struct FacePrefetchStages<Face, std::void_t<decltype(Face::prefetchStages)>>
    : std::integral_constant<int, Face::prefetchStages> {};

// Face types box their records from corner + edge unless they ask for the corners.
template <class Face, class = void>
struct FaceBoxFromCorners : std::false_type {};
template <class Face>
struct FaceBoxFromCorners<Face, std::void_t<decltype(Face::boxFromCorners)>>
    : std::integral_constant<bool, Face::boxFromCorners> {};

template <class Face, int N, int M>
class SDTree : public FaceTreeStores<SDTreeBase, Face, N, M> {
public:
    ~SDTree() override { freeTree(); }

    static Face* const* leafFaces(const SDTreeNode& leaf) { return static_cast<Face* const*>(leaf.refs()); }

    void freeTree() override {
        this->freeStores();
        this->freeThreadRecords();
        this->root = nullptr;  // the nodes are gone
    }

protected:
    void appendFaceRecords(FaceBuildList& list, ProgressCallback* progress, TreeBox& bounds) override {
        // A large threaded build has the workers make the records (the root's split waits on
        // them); with a progress object the records are made here, between stop queries.
        if (!progress && this->multiThreaded != 0 && this->threadManager && list.count() == 0 &&
            this->faceCount() >= parallelRecordsMinFaces) {
            appendRecordsOnWorkers(list, bounds);
            return;
        }
        int index = this->faceCount() - 1;  // counts down, as stop queries are spaced by it
        typename Sequence<Face>::Cursor cursor = this->faces.begin();
        while (Face* face = this->faces.next(cursor)) {
            const FaceBuildRecord record = recordOf(face);
            list.push(record);
            bounds.add(record.box);
            if (index % 5000 == 0 && SDTreeBase::isStopRequested(progress)) break;
            --index;
        }
    }

    void classifyFace(void* face, int axis, float position, TreeBox& below, TreeBox& above) override {
        float corners[3][3];
        static_cast<Face*>(face)->getCorners(this->faceSource, corners);
        classifyTriangle(corners, axis, position, below, above);
    }

    int prefetchStages() const override { return 1 + FacePrefetchStages<Face>::value; }
    void prefetchCorners(void* const* faces, int n, int stage) override {
        if (stage == 0) {
            for (int i = 0; i < n; ++i) prefetchLine(faces[i]);
            return;
        }
        if constexpr (FacePrefetchStages<Face>::value > 0) {
            for (int i = 0; i < n; ++i) static_cast<const Face*>(faces[i])->prefetchCorners(this->faceSource, stage - 1);
        }
    }

    void fillLeaf(SDTreeNode& node, FaceBuildList& list, int count, StoreRun* refRun) override {
        node.makeLeaf(count, this->storeLeafRefs(list, count, refRun));
    }
    void releaseRefRun(StoreRun& refRun) override { refRun.release(this->faceRefs); }

private:
    static constexpr int parallelRecordsMinFaces = 20000;

    // A face's record: the box of its corners (corner + edge for the second and third).
    FaceBuildRecord recordOf(Face* face) const {
        if constexpr (FaceBoxFromCorners<Face>::value) {
            float corners[3][3];
            face->getCorners(this->faceSource, corners);
            FaceBuildRecord record{face, TreeBox::empty()};
            for (const float* corner : corners) record.box.add(corner);
            return record;
        }
        float corner[3], edge1[3], edge2[3];
        face->getCornerAndEdges(this->faceSource, corner, edge1, edge2);
        FaceBuildRecord record{face, TreeBox::empty()};
        float p[3];
        record.box.add(corner);
        for (int k = 0; k < 3; ++k) p[k] = corner[k] + edge1[k];
        record.box.add(p);
        for (int k = 0; k < 3; ++k) p[k] = corner[k] + edge2[k];
        record.box.add(p);
        return record;
    }

    // The records of all faces, in face order, made by the workers a face block at a time.
    // Each block's bounds are added in block order, which grows the bounds exactly as adding
    // one record after another does.
    void appendRecordsOnWorkers(FaceBuildList& list, TreeBox& bounds) {
        struct Span {
            Face* faces;
            size_t count;
            size_t first;  // the record of faces[0]
        };
        std::vector<Span> spans;
        size_t count = 0;
        for (auto* block = this->faces.firstBlock(); block; block = block->next) {
            if (block->used == 0) continue;
            spans.push_back(Span{block->elements, block->used, count});
            count += block->used;
        }
        const std::vector<FaceBuildRecord*> arrays = list.appendUnwritten(count);
        std::vector<TreeBox> spanBounds(spans.size(), TreeBox::empty());
        runForEach(*this->threadManager, spans.size(), [&](size_t s) {
            constexpr size_t perArray = FaceBuildList::recordsPerBlock;
            TreeBox grown = TreeBox::empty();  // a local: the record stores would reload it
            for (size_t i = 0; i < spans[s].count; ++i) {
                const size_t at = spans[s].first + i;
                FaceBuildRecord& record = arrays[at / perArray][at % perArray];
                record = recordOf(spans[s].faces + i);
                grown.add(record.box);
            }
            spanBounds[s] = grown;
        });
        for (const TreeBox& b : spanBounds) bounds.add(b);
    }
};

}  // namespace QUtils
