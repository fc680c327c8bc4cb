// The corner rings of a control mesh refined once per vertex, for all the patches around it.
//
// Every patch refines the one-ring of each of its corners level by level and takes the
// corner's limit point from it; a vertex of valence six does this in six patches. The ring's
// points at each level depend on the ring's cyclic order only (the ring sums visit entries by
// vertex number), so one refinement per vertex, read by each patch from its own first entry,
// gives every patch the same bits as its own refinement would. The topology (which ring each
// patch corner reads, and at which rotation) is set once when the patches are known; the
// points are computed when the positions are set, again whenever they change, and only read
// afterwards: patches on any number of threads read them without a lock.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/smoothed/RingEntry.h"
#include "geometry/smoothed/VertexSmoothBits.h"
#include "geometry/smoothed/patch/VectorPair.h"

namespace QUtils {

class SharedCornerRings;

// Which shared ring a patch corner reads: entry i of the corner's ring is entry
// (i + rotation) mod valence of the shared one. ring -1: the corner refines its own.
struct SharedCorner {
    int ring = -1;
    int rotation = 0;
};

// A patch's corners, in the order of the rings the patch is built from.
struct SharedPatchCorners {
    const SharedCornerRings* rings = nullptr;
    SharedCorner corners[4];
};

// The refined rings of one vertex as a patch reads them.
template <class T>
struct SharedRingPoints {
    const T* levels;  // level k's ring (valence entries, then the centre) at k * (valence + 1)
    const T* limit;   // the centre's limit point, from the control ring
    const unsigned char* edgeFlags;
    int valence;
    int maxLevel;
};

class SharedCornerRings {
public:
    // Registers the corners of one patch (corners rings, with the patch's edge levels and
    // boundary indices as the patch takes them) and says in out which shared ring each corner
    // reads. A corner whose ring is not the rotation of the ring first registered for its
    // vertex (or whose entries repeat a vertex, so that the sum order would depend on where
    // the ring starts) keeps its own refinement. Drops the points.
    void addPatch(int corners, const int* levels, const CornerRing* rings, const int* boundaryIndices,
                  SharedPatchCorners& out);

    // Refines every registered ring to the largest level of its patches, over VectorPair when
    // pairs (positions at both ends of the motion interval) or else over Vector, as the
    // patches would from these arrays (smoothBits null when every vertex is smooth).
    void setPositions(bool pairs, const Vector* positions, const Vector* endPositions, const VertexSmoothBits* smoothBits);
    // Forgets the points (positions about to change); patches then refine their own rings.
    void dropPositions();
    // Forgets every ring and frees the memory.
    void clear();
    bool hasPositions() const { return built != Built::none; }

    // Bytes of the rings and their points.
    int64_t memoryUsed() const;

    // The points of shared ring i for patches over T, or false when they are not built over T.
    bool find(int i, SharedRingPoints<Vector>& out) const { return findIn(vectorPoints, Built::vectors, i, out); }
    bool find(int i, SharedRingPoints<VectorPair>& out) const { return findIn(pairPoints, Built::pairs, i, out); }

private:
    struct Ring {
        int firstEntry;  // in entries: valence neighbours, then the centre
        int valence;
        int boundaryIndex;
        int maxLevel;
        size_t firstPoint;  // in the point array: the levels, then the limit point
    };
    enum class Built { none, vectors, pairs };

    int matchOrAdd(const CornerRing& ring, int boundaryIndex, int level, int& rotation);
    int rotationOnto(const Ring& shared, const CornerRing& ring, int boundaryIndex) const;
    template <class T>
    void refineAll(std::vector<T>& points, const Vector* positions, const Vector* endPositions,
                   const VertexSmoothBits* smoothBits);
    template <class T>
    bool findIn(const std::vector<T>& points, Built kind, int i, SharedRingPoints<T>& out) const {
        if (built != kind || i < 0) return false;
        const Ring& r = rings[size_t(i)];
        out.levels = points.data() + r.firstPoint;
        out.limit = out.levels + size_t(r.maxLevel + 1) * size_t(r.valence + 1);
        out.edgeFlags = edgeFlags.data() + r.firstEntry;
        out.valence = r.valence;
        out.maxLevel = r.maxLevel;
        return true;
    }

    std::vector<Ring> rings;
    std::vector<int> ringOfVertex;  // -1 where no ring is registered
    std::vector<RingEntry> entries;
    std::vector<unsigned char> edgeFlags;  // entries' edge flags, as patches read them
    std::vector<Vector> vectorPoints;
    std::vector<VectorPair> pairPoints;
    Built built = Built::none;
};

}  // namespace QUtils
