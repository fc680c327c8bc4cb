// Corner element of a subdivision patch: carries the one-ring of its control vertex through
// every level, then writes the corner's limit point and limit tangents into the patch grids.
#pragma once

#include <new>

#include "geometry/smoothed/RingEntry.h"
#include "geometry/smoothed/patch/SubdivPatchElement.h"
#include "geometry/smoothed/patch/SubdivPatchInterface.h"
#include "geometry/smoothed/patch/SubdivRules.h"

namespace QUtils {

template <class T, int N>
class SubdivEdge;

template <class T, int N>
class SubdivVertex : public SubdivPatchElement<T, N> {
public:
    SubdivVertex()
        : corner{0, 0}, valence(0), boundaryIndex(0), ringPoints{nullptr, nullptr}, curBuffer(0), ringRows{nullptr, nullptr},
          ringEdgeFlags(nullptr), smoothFlags(nullptr), limitMode(0), prevEdge(nullptr), nextEdge(nullptr), sumOrder(nullptr) {}
    ~SubdivVertex() override { freeRing(); }

    // Storage for a ring of v neighbours plus the corner (entry v); frees any previous ring.
    void allocateRing(int v) {
        freeRing();
        valence = v;
        for (int b = 0; b < 2; ++b) {
            ringPoints[b] = static_cast<T*>(::operator new(sizeof(T) * (v + 1)));
            ringRows[b] = static_cast<T**>(::operator new(sizeof(T*) * (v + 1)));
            for (int j = 0; j <= v; ++j) ringRows[b][j] = ringPoints[b] + j;
        }
        ringEdgeFlags = static_cast<unsigned char*>(::operator new(v + 1));
        smoothFlags = static_cast<unsigned char*>(::operator new(v + 1));
        sumOrder = static_cast<int*>(::operator new(sizeof(int) * (v + 1)));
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

    bool isSmooth() const { return smoothFlags[valence] != 0; }

    void subdivideStep() override {
        const T* const* src = ringRows[1 - curBuffer];
        T* dst = ringPoints[curBuffer];
        const int v = valence, b = boundaryIndex;
        const T& centre = *src[v];
        const bool smooth = isSmooth();
        if (!smooth) {
            dst[v] = centre;
        } else if (b != -1) {
            dst[v] = subdiv::boundaryVertexPoint(centre, *src[b - 1], *src[b]);
        } else {
            T sum;
            float m;
            ringSum(src, sum, m);
            dst[v] = subdiv::vertexPoint(centre, sum, m);
        }
        for (int i = 0; i < v; ++i) {
            const int next = (i + 1) % v, prev = (i + v - 1) % v;
            if ((!smooth && !smoothFlags[i]) || (b != -1 && (i == b || i == b - 1)))
                dst[i] = subdiv::midpoint(centre, *src[i]);
            else if (!ringEdgeFlags[i])
                dst[i] = subdiv::facePoint(centre, *src[i], *src[prev], *src[next]);
            else
                dst[i] = subdiv::edgePoint(centre, *src[i], side(src, next, (i + 2) % v), side(src, prev, (i + v - 2) % v));
        }
    }

    // The corner's limit point, from the control ring in the given buffer. Every face around
    // the corner takes it from the control ring, whatever its own level, so that faces of
    // different levels share their corners exactly.
    void captureLimitPoint(int buffer) {
        const T* const* src = ringRows[buffer];
        limitPoint = isSmooth() ? subdiv::ringLimitPoint(src, ringEdgeFlags, valence, boundaryIndex, limitMode, sumOrder)
                                : *src[valence];
    }

    void computeLimitPositions() override { this->patch->point(corner, this->patch->curBuffer) = limitPoint; }

    void computeTangents() override {
        auto& entry = this->patch->tangent(corner);
        subdiv::ringTangents(ringRows[1 - curBuffer], valence, boundaryIndex, entry.u, entry.v);
    }

    GridPos corner;
    int valence;
    int boundaryIndex;
    T* ringPoints[2];
    int curBuffer;
    T** ringRows[2];
    unsigned char* ringEdgeFlags;
    unsigned char* smoothFlags;
    int limitMode;
    SubdivEdge<T, N>* prevEdge;
    SubdivEdge<T, N>* nextEdge;
    int* sumOrder;
    T limitPoint;

private:
    // What the face between entry i and entry j contributes to the edge point towards i: its
    // third corner j when j is an edge neighbour (a triangle), else the midpoint of the
    // quadrilateral's far edge j-far.
    const T side(const T* const* src, int j, int far) const {
        return ringEdgeFlags[j] ? *src[j] : subdiv::midpoint(*src[j], *src[far]);
    }

    void ringSum(const T* const* src, T& sum, float& m) const {
        T edgeSum, diagSum;
        int numEdge, numDiag;
        subdiv::ringNeighbourSums(src, ringEdgeFlags, valence, sumOrder, edgeSum, numEdge, diagSum, numDiag);
        subdiv::combineRingSums(edgeSum, numEdge, diagSum, numDiag, limitMode, sum, m);
    }

    void freeRing() {
        for (int b = 0; b < 2; ++b) {
            ::operator delete(ringPoints[b]);
            ::operator delete(ringRows[b]);
            ringPoints[b] = nullptr;
            ringRows[b] = nullptr;
        }
        ::operator delete(ringEdgeFlags);
        ::operator delete(smoothFlags);
        ::operator delete(sumOrder);
        ringEdgeFlags = nullptr;
        smoothFlags = nullptr;
        sumOrder = nullptr;
    }
};

}  // namespace QUtils
