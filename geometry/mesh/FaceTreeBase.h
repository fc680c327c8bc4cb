// What the SD-tree and the motion-blur tree share apart from their nodes and recursive steps:
// the build settings, the ray tolerances, the face source and the build coordination with the
// core's workers (TreeBuildThreads.h); and, for a tree over one face type, its face and
// face-reference stores (FaceTreeStores).
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/mesh/SDTreeTypes.h"
#include "geometry/mesh/StoreRun.h"
#include "geometry/mesh/TreeBuildThreads.h"
#include "platform/os/SpinEnter.h"

namespace QUtils {

// Widens every side by 2^(e - 13), e the binary exponent of that side's coordinate (mantissa
// in [0.5, 1); 0 for 0.0), so that faces on the box's sides lie safely inside it.
void enlargeTreeBox(TreeBox& box);

class FaceTreeBase : public GeomTreeBase, public TreeBuildThreads {
public:
    // Tolerance factors a walk may use, set by every build.
    static constexpr float rayEpsLowValue = 0.999755859375f;   // 1 - 2^-12
    static constexpr float rayEpsHighValue = 1.000244140625f;  // 1 + 2^-12

    // Face limit of a leaf at a level (middle splits above the node): level * leafFactor + 1
    // while 2 * level < maxDepth, then growing with the square of the level.
    int leafLimit(int level) const;
    // Whether a split whose plane `reaching` records reach (those reaching below it plus those
    // reaching above it, of count) would copy too many to both sides: the share allowed falls
    // from 7/3 of the records at level 0 to all of them once at maxDepth.
    bool duplicatesTooMany(int reaching, int count, int level) const;

    float rayEpsLow = 0.0f;
    float rayEpsHigh = 0.0f;
    float leafFactor = 2.0f;   // scales the leaf limit
    float minLeafSize = 0.0f;  // nodes with a shorter box diagonal become leaves
    int maxDepth = 60;         // deepest split depth
    int multiThreaded = 1;     // 0 gives no work to the thread manager's workers
    void* faceSource = nullptr;  // handed to the face type to reach its corners

protected:
    // What the face type and its stores supply.
    virtual int faceCount() = 0;
    virtual void freeFaceRefs() = 0;
};

// The face store and the face-reference store of a tree over faces of type Face, on top of
// the tree's base (SDTreeBase or MBTreeBase). N and M are the elements per block of the face
// store (N) and of the node and face-reference stores (M); memory is counted in whole blocks.
template <class Base, class Face, int N, int M>
class FaceTreeStores : public Base {
public:
    FaceTreeStores() : Base(M), faces(N), faceRefs(M) {}

    // Appends a face to the face store (under the store's lock) and returns the stored face.
    Face* addFace(const Face& face) {
        os::SpinGuard guard(faces.section());
        Face* stored = faces.newElement();
        *stored = face;
        return stored;
    }
    // Appends a face for a caller that holds the face store's lock (faces.section()) over a
    // whole run of faces, instead of taking it per face.
    Face* addFaceHeld(const Face& face) {
        Face* stored = faces.newElement();
        *stored = face;
        return stored;
    }
    int getNumFaces() { return static_cast<int>(faces.countLocked()); }

    uint64_t getMemoryUsage() override {
        return static_cast<uint64_t>(faces.memoryUsageLocked()) + this->nodes.memoryUsageLocked() +
               faceRefs.memoryUsageLocked();
    }

    SequenceAllocator<Face> faces;
    SequenceAllocator<Face*> faceRefs;

protected:
    int faceCount() override { return static_cast<int>(faces.countLocked()); }
    void freeFaceRefs() override { faceRefs.freeMem(); }
    int countFaceRefs() override { return static_cast<int>(faceRefs.countLocked()); }

    // A build record's runs of references: two to a block.
    size_t refRunLength() const { return faceRefs.getBlockSize() / 2; }

    // Frees every block of the face, node and face-reference stores.
    void freeStores() {
        faces.freeMem();
        this->nodes.freeMem();
        faceRefs.freeMem();
    }

    // A leaf's count contiguous references, holding the faces of the first count records of
    // list in order; from a build record's run of the store where one is given.
    template <class List>
    Face** storeLeafRefs(List& list, int count, StoreRun* run = nullptr) {
        Face** refs;
        if (run) {
            refs = run->take(faceRefs, static_cast<size_t>(count), refRunLength());
        } else {
            os::SpinGuard guard(faceRefs.section());
            refs = faceRefs.newArray(static_cast<size_t>(count));
        }
        typename List::Cursor cursor = list.begin();
        for (int i = 0; i < count; ++i) refs[i] = static_cast<Face*>(list.next(cursor)->face);
        return refs;
    }
};

}  // namespace QUtils
