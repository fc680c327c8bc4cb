/*
 * Keeps one refined copy of the ring around a vertex for the patches that meet there. addPatch
 * records the topology, storing the first ring seen for a vertex and matching later ones to it by
 * rotation; setPositions then lays out one point array for all rings and fills it. The built state
 * ties the two together: registering a patch resets it, and lookups succeed only after
 * setPositions has run again for the requested point type.
 */
#include "geometry/smoothed/SharedCornerRings.h"

#include <algorithm>

#include "geometry/smoothed/patch/SubdivPatches.h"

namespace QUtils {

void SharedCornerRings::addPatch(int corners, const int* levels, const CornerRing* cornerRings, const int* boundaryIndices,
                                 SharedPatchCorners& out) {
    // Registering can add a ring or raise a maxLevel, which changes the layout of the point array.
    dropPositions();
    out.rings = this;
    int level = 0;
    // All corners ask for the patch's largest edge level: levels 2, 5 and 3 register each ring at
    // 5.
    for (int i = 0; i < corners; ++i) level = std::max(level, levels[i]);
    for (int i = 0; i < corners; ++i) {
        SharedCorner& corner = out.corners[i];
        corner.ring = matchOrAdd(cornerRings[i], boundaryIndices[i], level, corner.rotation);
    }
}

// The shared ring of the corner's vertex, registered with this ring when it is the first;
// -1 when the ring cannot be shared.
int SharedCornerRings::matchOrAdd(const CornerRing& ring, int boundaryIndex, int level, int& rotation) {
    rotation = 0;
    const int v = ring.count() - 1;
    // The last entry is the centre, so v counts the neighbours. With 6 neighbours, an open ring's
    // boundary index must lie in 1 to 5.
    if (v < 1 || (boundaryIndex != -1 && (boundaryIndex < 1 || boundaryIndex >= v))) return -1;
    for (int i = 0; i <= v; ++i)
        for (int j = 0; j < i; ++j)
            if (ring[i].vertex == ring[j].vertex) return -1;
    const int centre = ring[v].vertex;
    if (centre < 0) return -1;
    if (size_t(centre) >= ringOfVertex.size()) ringOfVertex.resize(size_t(centre) + 1, -1);
    int& index = ringOfVertex[size_t(centre)];
    if (index == -1) {
        index = static_cast<int>(rings.size());
        // The first ring fixes the entry order for its vertex; a later one that does not match is
        // turned away and does not replace it.
        rings.push_back(Ring{static_cast<int>(entries.size()), v, boundaryIndex, level, 0});
        for (int i = 0; i <= v; ++i) {
            entries.push_back(ring[i]);
            edgeFlags.push_back(ring[i].edgeNeighbour);
        }
        return index;
    }
    Ring& shared = rings[size_t(index)];
    rotation = rotationOnto(shared, ring, boundaryIndex);
    if (rotation < 0) return -1;
    // Only a matched ring raises the level, so a corner that refines its own costs nothing here.
    shared.maxLevel = std::max(shared.maxLevel, level);
    return index;
}

// r with ring entry i = shared entry (i + r) mod valence for every i, gaps in the same place;
// -1 when there is none.
int SharedCornerRings::rotationOnto(const Ring& shared, const CornerRing& ring, int boundaryIndex) const {
    const int v = shared.valence;
    if (ring.count() - 1 != v || (boundaryIndex == -1) != (shared.boundaryIndex == -1)) return -1;
    const RingEntry* own = entries.data() + shared.firstEntry;
    int r = 0;
    while (r < v && own[r].vertex != ring[0].vertex) ++r;
    // Vertices within a ring are distinct, so the first match is the only possible rotation. With
    // shared neighbours 5, 8, 2, 9 and own ring 2, 9, 5, 8, r is 2, and own entry 3 maps to (3 +
    // 2) mod 4 = 1, vertex 8.
    if (r == v) return -1;
    for (int i = 0; i < v; ++i) {
        const RingEntry& a = ring[i];
        const RingEntry& b = own[(i + r) % v];
        if (a.vertex != b.vertex || a.edgeNeighbour != b.edgeNeighbour) return -1;
    }
    if (boundaryIndex != -1 && (boundaryIndex + r) % v != shared.boundaryIndex) return -1;
    return r;
}

void SharedCornerRings::setPositions(bool pairs, const Vector* positions, const Vector* endPositions,
                                     const VertexSmoothBits* smoothBits) {
    dropPositions();
    size_t count = 0;
    for (Ring& r : rings) {
        r.firstPoint = count;
        // Levels 0 to maxLevel each take valence + 1 points, and the limit point takes one more:
        // valence 6 and maxLevel 2 give 3 * 7 + 1 = 22, with the limit at offset 21.
        count += size_t(r.maxLevel + 1) * size_t(r.valence + 1) + 1;
    }
    if (pairs) {
        pairPoints.resize(count);
        refineAll(pairPoints, positions, endPositions, smoothBits);
        // Set only once the points are filled, since find goes by this value.
        built = Built::pairs;
    } else {
        vectorPoints.resize(count);
        refineAll(vectorPoints, positions, endPositions, smoothBits);
        built = Built::vectors;
    }
}

// Each ring refined by the corner element the patches use, so that every point is computed
// by the same operations in the same order as in a patch.
template <class T>
void SharedCornerRings::refineAll(std::vector<T>& points, const Vector* positions, const Vector* endPositions,
                                  const VertexSmoothBits* smoothBits) {
    SubdivVertex<T, 3> vertex;
    CornerRing ring(cornerRingGrowthStep);
    for (const Ring& r : rings) {
        ring.setCount(0);
        for (int i = 0; i <= r.valence; ++i) *ring.append() = entries[size_t(r.firstEntry + i)];
        vertex.load(ring, r.boundaryIndex, positions, endPositions, smoothBits);
        T* out = points.data() + r.firstPoint;
        // The limit point belongs to the control ring just loaded, so it is taken before refining.
        vertex.captureLimitPoint(vertex.curBuffer);
        vertex.refineInto(out, r.maxLevel);
        out[(size_t(r.valence) + 1) * size_t(r.maxLevel + 1)] = vertex.limitPoint;
    }
}

// The point arrays keep their storage for the next setPositions; only lookups are turned off.
void SharedCornerRings::dropPositions() { built = Built::none; }

// Ring indices handed out earlier lose their meaning, so patches must be added again afterwards.
void SharedCornerRings::clear() {
    *this = SharedCornerRings();
}

// Counts capacity rather than size, so storage held by dropped points is included.
int64_t SharedCornerRings::memoryUsed() const {
    return int64_t(rings.capacity() * sizeof(Ring) + ringOfVertex.capacity() * sizeof(int) +
                   entries.capacity() * sizeof(RingEntry) + edgeFlags.capacity() +
                   vectorPoints.capacity() * sizeof(Vector) + pairPoints.capacity() * sizeof(VectorPair));
}

}  // namespace QUtils
