// MBTree<Face, N, M>: the motion-blur tree over moving faces of one type (see MBTreeBase.h for
// the tree and its build).
//
// Use:
//   1. append the faces with addFace (the tree keeps them until freeTree);
//   2. set faceSource if the face type reads its corners through it;
//   3. build(progress, threadManager); a rebuild keeps the faces;
//   4. walk from root: an inner node of kind 0, 1, 2 splits space at split on that axis, its
//      box moving with velocity (at time t compare position - velocity * t with split); kind
//      MBTreeNode::timeSplit splits time (left: t <= split); a null child holds nothing; a
//      leaf lists count faces at leafFaces(node). A walk needs at most maxLevel stack entries.
//
// The face type gives the build its corners at the start (time 0) and end (time 1):
//   void getCorners(void* faceSource, float start[3][3], float end[3][3]) const;
//
// N and M are the elements per block of the face store (N) and of the node and
// face-reference stores (M); memory is counted in whole blocks (FaceTreeStores).
#pragma once

#include "geometry/mesh/MBTreeBase.h"

namespace QUtils {

template <class Face, int N, int M>
class MBTree : public FaceTreeStores<MBTreeBase, Face, N, M> {
public:
    ~MBTree() override { freeTree(); }

    static Face* const* leafFaces(const MBTreeNode& leaf) { return static_cast<Face* const*>(leaf.refs); }

    // Frees faces, nodes and references; the build records stay for the next build.
    void freeTree() override {
        this->freeStores();
        this->root = nullptr;
    }

protected:
    void appendFaceRecords(MotionBuildList& list, MovingBounds& bounds) override {
        static const float still[3] = {0.0f, 0.0f, 0.0f};
        typename Sequence<Face>::Cursor cursor = this->faces.begin();
        while (Face* face = this->faces.next(cursor)) {
            float start[3][3], end[3][3];
            face->getCorners(this->faceSource, start, end);
            const MotionBuildRecord record{face, faceMotionBounds(start, end)};
            list.push(record);
            bounds.add(record.bounds.rebased(still));
        }
    }

    void getFaceCorners(void* face, float start[3][3], float end[3][3]) override {
        static_cast<Face*>(face)->getCorners(this->faceSource, start, end);
    }

    void fillLeaf(MBTreeNode& node, MotionBuildList& list, int count) override {
        node.kind = MBTreeNode::leafKind;
        node.count = count;
        node.refs = this->storeLeafRefs(list, count);
    }
};

}  // namespace QUtils
