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
//
// N and M are the elements per block of the face store (N) and of the node and
// face-reference stores (M); memory is counted in whole blocks.
#pragma once

#include "geometry/mesh/SDTreeBase.h"
#include "platform/os/SpinEnter.h"

namespace QUtils {

template <class Face, int N, int M>
class SDTree : public SDTreeBase {
public:
    SDTree() : SDTreeBase(M), faces(N), faceRefs(M) {}
    ~SDTree() override { freeTree(); }

    // Appends a face to the face store (under the store's lock) and returns the stored face.
    Face* addFace(const Face& face) {
        os::SpinGuard guard(faces.section());
        Face* stored = faces.newElement();
        *stored = face;
        return stored;
    }
    int getNumFaces() { return static_cast<int>(faces.countLocked()); }

    static Face* const* leafFaces(const SDTreeNode& leaf) { return static_cast<Face* const*>(leaf.refs()); }

    void freeTree() override {
        faces.freeMem();
        nodes.freeMem();
        faceRefs.freeMem();
        freeThreadRecords();
        root = nullptr;  // the nodes are gone
    }

    uint64_t getMemoryUsage() override {
        return static_cast<uint64_t>(faces.memoryUsageLocked()) + nodes.memoryUsageLocked() +
               faceRefs.memoryUsageLocked();
    }

    SequenceAllocator<Face> faces;
    SequenceAllocator<Face*> faceRefs;

protected:
    int faceCount() override { return static_cast<int>(faces.countLocked()); }

    void appendFaceRecords(FaceBuildList& list, ProgressCallback* progress, TreeBox& bounds) override {
        int index = faceCount() - 1;  // counts down, as stop queries are spaced by it
        typename Sequence<Face>::Cursor cursor = faces.begin();
        while (Face* face = faces.next(cursor)) {
            float corner[3], edge1[3], edge2[3];
            face->getCornerAndEdges(faceSource, corner, edge1, edge2);
            FaceBuildRecord record{face, TreeBox::empty()};
            float p[3];
            record.box.add(corner);
            for (int k = 0; k < 3; ++k) p[k] = corner[k] + edge1[k];
            record.box.add(p);
            for (int k = 0; k < 3; ++k) p[k] = corner[k] + edge2[k];
            record.box.add(p);
            list.push(record);
            bounds.add(record.box);
            if (index % 5000 == 0 && isStopRequested(progress)) break;
            --index;
        }
    }

    void classifyFace(void* face, int axis, float position, TreeBox& below, TreeBox& above) override {
        float corners[3][3];
        static_cast<Face*>(face)->getCorners(faceSource, corners);
        classifyTriangle(corners, axis, position, below, above);
    }

    void fillLeaf(SDTreeNode& node, FaceBuildList& list, int count) override {
        Face** refs;
        {
            os::SpinGuard guard(faceRefs.section());
            refs = faceRefs.newArray(static_cast<size_t>(count));
        }
        FaceBuildList::Cursor cursor = list.begin();
        for (int i = 0; i < count; ++i) refs[i] = static_cast<Face*>(list.next(cursor)->face);
        node.makeLeaf(count, refs);
    }

    void freeFaceRefs() override { faceRefs.freeMem(); }

    int countFaceRefs() override { return static_cast<int>(faceRefs.countLocked()); }
};

}  // namespace QUtils
