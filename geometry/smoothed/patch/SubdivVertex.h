// Corner element of a subdivision patch: carries the one-ring of its control vertex through
// every level, then writes the corner's limit point and limit tangents into the patch grids.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

#include "geometry/smoothed/RingEntry.h"
#include "geometry/smoothed/SharedCornerRings.h"
#include "geometry/smoothed/VertexSmoothBits.h"
#include "geometry/smoothed/patch/SubdivPatchElement.h"
#include "geometry/smoothed/patch/SubdivPatchInterface.h"
#include "geometry/smoothed/patch/SubdivRules.h"

namespace QUtils {

template <class T, int N>
class SubdivEdge;

template <class T, int N>
class SubdivVertex final : public SubdivPatchElement<T, N> {
public:
    SubdivVertex()
        : corner{0, 0}, valence(0), boundaryIndex(0), ringPoints{nullptr, nullptr}, curBuffer(0),
          ringEdgeFlags(nullptr), smoothFlags(nullptr), limitMode(0), prevEdge(nullptr), nextEdge(nullptr), sumOrder(nullptr),
          smooth(false), shared{}, sharedRing(nullptr), rotation(0), ringBlock(nullptr), ringBlockBytes(0) {}
    ~SubdivVertex() override { ::operator delete(ringBlock); }

    // Storage for a ring of v neighbours plus the corner (entry v), in one block: both point
    // buffers, the sum order and the two flag arrays. The block is kept for the next patch and
    // grows only when a larger ring comes; v < 0 leaves no ring.
    void allocateRing(int v) {
        curBuffer = 0;
        if (v < 0) {
            valence = 0;
            ringPoints[0] = ringPoints[1] = nullptr;
            ringEdgeFlags = smoothFlags = nullptr;
            sumOrder = nullptr;
            return;
        }
        const size_t entries = size_t(v) + 1;
        const size_t pointBytes = sizeof(T) * entries, orderBytes = sizeof(int) * entries;
        const size_t bytes = 2 * pointBytes + orderBytes + 2 * entries;
        if (bytes > ringBlockBytes) {
            ::operator delete(ringBlock);
            ringBlock = nullptr;
            ringBlockBytes = 0;
            ringBlock = static_cast<char*>(::operator new(bytes));
            ringBlockBytes = bytes;
        }
        char* block = ringBlock;
        valence = v;
        ringPoints[0] = reinterpret_cast<T*>(block);
        ringPoints[1] = reinterpret_cast<T*>(block + pointBytes);
        sumOrder = reinterpret_cast<int*>(block + 2 * pointBytes);
        ringEdgeFlags = reinterpret_cast<unsigned char*>(sumOrder + entries);
        smoothFlags = ringEdgeFlags + entries;
    }

    // The ring sums visit the entries in the order of their control-vertex numbers, so the
    // patches of all faces around the corner, whose rings start at different entries, add
    // them in one order and get the same corner to the last bit.
    void setSumOrder(const RingEntry* entries) {
        for (int i = 0; i < valence; ++i) {
            int j = i;
            for (; j > 0 && entries[sumOrder[j - 1]].vertex > entries[i].vertex; --j) sumOrder[j] = sumOrder[j - 1];
            sumOrder[j] = i;
        }
    }

    // Takes the control ring (entries' positions, flags and smooth bits) to refine in the
    // patch; smoothBits null when every vertex is smooth.
    void load(const CornerRing& ring, int boundary, const Vector* positions, const Vector* endPositions,
              const VertexSmoothBits* smoothBits) {
        shared.levels = nullptr;
        const int v = ring.count() - 1;
        allocateRing(v);
        boundaryIndex = boundary;
        T* points = ringPoints[curBuffer];
        for (int j = 0; j <= v; ++j) {
            const RingEntry& entry = ring[j];
            loadControlPoint(points[j], positions, endPositions, entry.vertex);
            ringEdgeFlags[j] = entry.edgeNeighbour;
            smoothFlags[j] = smoothBits ? smoothBits->isSet(entry.vertex) : 1;
        }
        limitMode = limitModeOf(ringEdgeFlags, v);
        smooth = v >= 0 && smoothFlags[v] != 0;
        if (v >= 0) setSumOrder(ring.data());
    }

    // Reads the ring's levels and limit point from the mesh's shared refinement instead of
    // refining them here: entry i of this corner's ring is entry i + rotation there.
    void useShared(const SharedRingPoints<T>& points, int ringRotation, int boundary, bool centreSmooth) {
        shared = points;
        sharedRing = points.levels;
        rotation = ringRotation;
        valence = points.valence;
        boundaryIndex = boundary;
        smooth = centreSmooth;
        limitPoint = *points.limit;
    }
    bool isShared() const { return shared.levels != nullptr; }

    // 0: every neighbour an edge neighbour; 1: edge neighbours and diagonals alternate (only
    // quadrilaterals around); 2: mixed.
    static int limitModeOf(const unsigned char* flags, int v) {
        bool allEdges = true;
        for (int i = 0; i < v; ++i) allEdges = allEdges && flags[i] != 0;
        if (v <= 0 || allEdges) return 0;
        const bool f0 = flags[0] != 0, f1 = flags[1] != 0;
        if (v % 2 != 0 || f0 == f1) return 2;
        for (int k = 2; k <= v - 2; k += 2)
            if ((flags[k] != 0) != f0 || (flags[k + 1] != 0) != f1) return 2;
        return 1;
    }

    bool isSmooth() const { return smooth; }

    // The ring of the level last computed, entry i at ringIndex(i).
    const T* currentRing() const { return isShared() ? sharedRing : ringPoints[curBuffer]; }
    int ringIndex(int i) const { return isShared() ? sharedIndex(i) : i; }

    // The edge flag of entry i of the ring.
    unsigned char edgeFlag(int i) const { return isShared() ? shared.edgeFlags[sharedIndex(i)] : ringEdgeFlags[i]; }

    void subdivideStep() override {
        if (isShared()) {
            sharedRing += valence + 1;
            return;
        }
        const T* src = ringPoints[1 - curBuffer];
        T* dst = ringPoints[curBuffer];
        const int v = valence, b = boundaryIndex;
        const T& centre = src[v];
        const bool smooth = isSmooth();
        if (!smooth) {
            dst[v] = centre;
        } else if (b != -1) {
            dst[v] = subdiv::boundaryVertexPoint(centre, src[b - 1], src[b]);
        } else {
            T sum;
            float m;
            ringSum(src, sum, m);
            dst[v] = subdiv::vertexPoint(centre, sum, m);
        }
        for (int i = 0, prev = v - 1; i < v; prev = i++) {
            const int next = i + 1 == v ? 0 : i + 1;
            if ((!smooth && !smoothFlags[i]) || (b != -1 && (i == b || i == b - 1)))
                dst[i] = subdiv::midpoint(centre, src[i]);
            else if (!ringEdgeFlags[i])
                dst[i] = subdiv::facePoint(centre, src[i], src[prev], src[next]);
            else
                dst[i] = subdiv::edgePoint(centre, src[i], side(src, next, next + 1), side(src, prev, prev - 1));
        }
    }

    // Refines the loaded ring to maxLevel with each level's ring (valence + 1 points) written
    // straight into its slot of levels, slot 0 taking the control ring. The ring buffers then
    // lie in levels: a later load sets them up again.
    void refineInto(T* levels, int maxLevel) {
        const size_t size = size_t(valence) + 1;
        std::copy(ringPoints[curBuffer], ringPoints[curBuffer] + size, levels);
        for (int level = 1; level <= maxLevel; ++level) {
            curBuffer = 1 - curBuffer;
            ringPoints[1 - curBuffer] = levels + size * size_t(level - 1);
            ringPoints[curBuffer] = levels + size * size_t(level);
            SubdivVertex::subdivideStep();
        }
    }

    // The corner's limit point, from the control ring in the given buffer. Every face around
    // the corner takes it from the control ring, whatever its own level, so that faces of
    // different levels share their corners exactly: the limit is the same point from any
    // level's ring, but rounding would make each face's last-level ring give a slightly other
    // one, and the surface would crack between faces of different levels.
    void captureLimitPoint(int buffer) {
        if (isShared()) return;
        const T* src = ringPoints[buffer];
        limitPoint = isSmooth() ? subdiv::ringLimitPoint(src, ringEdgeFlags, valence, boundaryIndex, limitMode, sumOrder)
                                : src[valence];
    }

    void computeLimitPositions() override { this->patch->point(corner, this->patch->curBuffer) = limitPoint; }

    void computeTangents() override {
        auto& entry = this->patch->tangent(corner);
        if (isShared() && boundaryIndex == -1 && valence <= subdiv::RingTables::maxCount)
            subdiv::rotatedRingTangents(sharedRing, rotation, valence, entry.u, entry.v);
        else if (isShared())
            subdiv::ringTangents<T>(SharedView{sharedRing, rotation, valence}, valence, boundaryIndex, entry.u, entry.v);
        else
            subdiv::ringTangents<T>(ringPoints[1 - curBuffer], valence, boundaryIndex, entry.u, entry.v);
    }

    GridPos corner;
    int valence;
    int boundaryIndex;
    T* ringPoints[2];
    int curBuffer;
    unsigned char* ringEdgeFlags;
    unsigned char* smoothFlags;
    int limitMode;
    SubdivEdge<T, N>* prevEdge;
    SubdivEdge<T, N>* nextEdge;
    int* sumOrder;
    T limitPoint;

private:
    // The shared ring of the last level, entries in this corner's order.
    struct SharedView {
        const T* points;
        int rotation;
        int valence;
        const T& operator[](int i) const { return points[rotatedIndex(i, rotation, valence)]; }
    };

    // Entry i of a ring (the centre at valence) in the shared ring, which starts rotation
    // entries later.
    static int rotatedIndex(int i, int rotation, int valence) {
        if (i == valence) return i;
        const int j = i + rotation;
        return j >= valence ? j - valence : j;
    }
    int sharedIndex(int i) const { return rotatedIndex(i, rotation, valence); }

    // What the face between entry i and entry j contributes to the edge point towards i: its
    // third corner j when j is an edge neighbour (a triangle), else the midpoint of the
    // quadrilateral's far edge j-far (far one step beyond j, from -1 to valence, wrapped).
    const T side(const T* src, int j, int far) const {
        if (ringEdgeFlags[j]) return src[j];
        return subdiv::midpoint(src[j], src[far < 0 ? far + valence : far >= valence ? far - valence : far]);
    }

    void ringSum(const T* src, T& sum, float& m) const {
        T edgeSum, diagSum;
        int numEdge, numDiag;
        subdiv::ringNeighbourSums(src, ringEdgeFlags, valence, sumOrder, edgeSum, numEdge, diagSum, numDiag);
        subdiv::combineRingSums(edgeSum, numEdge, diagSum, numDiag, limitMode, sum, m);
    }

    bool smooth;
    SharedRingPoints<T> shared;  // levels null: the ring is refined here
    const T* sharedRing;         // the shared ring of the level last computed
    int rotation;
    char* ringBlock;
    size_t ringBlockBytes;
};

}  // namespace QUtils
