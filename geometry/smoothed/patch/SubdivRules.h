// The weighting rules shared by the corner, edge and interior elements of a subdivision patch.
//
// A point shared by two patches (on a common edge, or in the strip of neighbour points that
// each patch carries beside an edge) is computed by different elements of the two patches
// and with its neighbours seen from opposite directions. Every rule therefore adds its terms
// as a tree of two-term sums in which each sum joins a point and its mirror image (or two
// groups that mirror each other): addition of two terms is commutative in floating point, so
// the result does not depend on the direction and the two patches get identical bits.
#pragma once

#include <cmath>
#include <type_traits>

#include "geometry/smoothed/patch/PackedPoint.h"

// The rules are a few arithmetic steps each, called from many places: inlined everywhere, so
// their operands stay in registers.
#define QUIL_SUBDIV_RULE inline __attribute__((always_inline))

namespace QUtils {
namespace subdiv {

constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

// Weight of the whole ring in the vertex rule for a ring of m neighbours (m may be
// fractional: a quadrilateral's diagonal counts half).
inline float computeValenceWeight(float m) {
    const float c = 3.0f + 2.0f * std::cos(twoPi / m);
    return (40.0f - c * c) / 64.0f;
}

// The trigonometry of the rules, evaluated once per valence for the valences that meshes
// have (the same expressions, so the same bits as evaluating them in place).
class RingTables {
public:
    static constexpr int maxHalfValence = 64;  // valenceWeight for m = 0.5, 1, ..., 32
    static constexpr int maxCount = 16;        // ring tangents for rings of up to 16 entries

    // Built when the program or library loads, so that reading it takes no guard check (no
    // other static initialiser may use the rules).
    static const RingTables& get() { return instance; }

    float valenceWeight(int halfValence) const { return weights[halfValence]; }
    // cos and sin of 2 pi i / count for i < count, in every lane of a register, for the packed
    // tangent sums.
    const LaneWeight* closedCosLanes(int count) const { return closedLanes[0] + start(count); }
    const LaneWeight* closedSinLanes(int count) const { return closedLanes[1] + start(count); }
    // sin(k pi / (count - 1)) for k < count - 1 (k = 1 is the step's own sine) and the
    // step's cosine.
    const float* openSin(int count) const { return open + start(count); }
    float openCos(int count) const { return openCosines[count]; }

private:
    RingTables() {
        for (int h = 1; h <= maxHalfValence; ++h) weights[h] = computeValenceWeight(static_cast<float>(h) * 0.5f);
        for (int count = 1; count <= maxCount; ++count) {
            for (int i = 0; i < count; ++i) {
                const float angle = twoPi * static_cast<float>(i) / static_cast<float>(count);
                closedLanes[0][start(count) + i] = LaneWeight(std::cos(angle));
                closedLanes[1][start(count) + i] = LaneWeight(std::sin(angle));
            }
            if (count < 2) continue;
            const float theta = pi / static_cast<float>(count - 1);
            for (int k = 1; k < count - 1; ++k) open[start(count) + k] = std::sin(static_cast<float>(k) * theta);
            openCosines[count] = std::cos(theta);
        }
    }
    static int start(int count) { return count * (count - 1) / 2; }

    float weights[maxHalfValence + 1] = {};
    LaneWeight closedLanes[2][maxCount * (maxCount + 1) / 2];
    float open[maxCount * (maxCount + 1) / 2] = {};
    float openCosines[maxCount + 1] = {};

    static const RingTables instance;
};

inline const RingTables RingTables::instance;

QUIL_SUBDIV_RULE float valenceWeight(float m) {
    const float halves = m * 2.0f;
    if (halves >= 1.0f && halves <= static_cast<float>(RingTables::maxHalfValence)) {
        const int h = static_cast<int>(halves);
        if (static_cast<float>(h) == halves) return RingTables::get().valenceWeight(h);
    }
    return computeValenceWeight(m);
}

template <class T>
QUIL_SUBDIV_RULE T midpoint(const T& a, const T& b) {
    return (a + b) * 0.5f;
}

// New point on the edge a-b: 3/8 of each end and 1/8 of each side's contribution (a
// triangle's third corner, or the midpoint of a quadrilateral's far edge).
template <class T>
QUIL_SUBDIV_RULE T edgePoint(const T& a, const T& b, const T& sideA, const T& sideB) {
    return ((a * 3.0f + b * 3.0f) + (sideA + sideB)) * 0.125f;
}

// Centre of a quadrilateral, given as its two diagonals (a, aOpposite) and (b, bOpposite).
template <class T>
QUIL_SUBDIV_RULE T facePoint(const T& a, const T& aOpposite, const T& b, const T& bOpposite) {
    return ((a + aOpposite) + (b + bOpposite)) * 0.25f;
}

// Cubic B-spline rules for a point v between its two boundary neighbours a and b.
template <class T>
QUIL_SUBDIV_RULE T boundaryVertexPoint(const T& v, const T& a, const T& b) {
    return ((a + b) + v * 6.0f) * 0.125f;
}
template <class T>
QUIL_SUBDIV_RULE T boundaryLimitPoint(const T& v, const T& a, const T& b) {
    return ((a + b) + v * 4.0f) / 6.0f;
}

// The two weights of a rule that blends a point with its ring's weighted sum: v * keep +
// sum * share. Elements whose rings keep one valence take them once for all their points.
struct RuleWeights {
    float keep;
    float share;
};

template <class T>
QUIL_SUBDIV_RULE T blend(const T& v, const T& sum, RuleWeights w) {
    return v * w.keep + sum * w.share;
}

// Loop's vertex rule for a ring of effective valence m.
QUIL_SUBDIV_RULE RuleWeights vertexWeights(float m) {
    const float a = valenceWeight(m);
    return RuleWeights{1.0f - a, a / m};
}

// The limit position's rule for a ring of effective valence m.
QUIL_SUBDIV_RULE RuleWeights limitWeights(float m) {
    const float a = 8.0f * valenceWeight(m);
    const float w = a / (a + 3.0f);
    return RuleWeights{1.0f - w, w / m};
}

// Loop's vertex rule for a ring of effective valence m whose weighted neighbour sum is sum.
template <class T>
QUIL_SUBDIV_RULE T vertexPoint(const T& v, const T& sum, float m) {
    return blend(v, sum, vertexWeights(m));
}

// A ring's effective valence m and weighted neighbour sum, from the counts and sums of its
// edge neighbours and diagonals, by the ring's mode: 0 edge neighbours only, 1 a pure
// quadrilateral ring, 2 mixed.
QUIL_SUBDIV_RULE float ringValence(int numEdge, int numDiag, int mode) {
    if (mode == 0) return static_cast<float>(numEdge);
    const int halves = mode == 1 ? numEdge : numDiag;
    return static_cast<float>(numEdge) + static_cast<float>(halves) * 0.5f;
}

template <class T>
QUIL_SUBDIV_RULE T weightedRingSum(const T& edgeSum, const T& diagSum, int mode) {
    return mode == 0 ? edgeSum : edgeSum + diagSum * 0.5f;
}

template <class T>
QUIL_SUBDIV_RULE void combineRingSums(const T& edgeSum, int numEdge, const T& diagSum, int numDiag, int mode, T& sum, float& m) {
    m = ringValence(numEdge, numDiag, mode);
    sum = weightedRingSum(edgeSum, diagSum, mode);
}

// Limit position of v from its ring's weighted sum and effective valence.
template <class T>
QUIL_SUBDIV_RULE T limitFromSums(const T& v, const T& sum, float m) {
    return blend(v, sum, limitWeights(m));
}

// Edge-neighbour and diagonal sums over the ring entries 0..count-1, visited in the given
// order (ring order when order is null).
template <class T>
void ringNeighbourSums(const T* points, const unsigned char* edgeFlags, int count, const int* order, T& edgeSum,
                       int& numEdge, T& diagSum, int& numDiag) {
    // Summed in locals: the outputs may alias nothing the loop reads, but the compiler cannot
    // know, and would store and reload them every step.
    T edges = T(), diagonals = T();
    int edgeCount = 0, diagonalCount = 0;
    for (int j = 0; j < count; ++j) {
        const int i = order ? order[j] : j;
        if (edgeFlags[i]) {
            edges += points[i];
            ++edgeCount;
        } else {
            diagonals += points[i];
            ++diagonalCount;
        }
    }
    edgeSum = edges;
    diagSum = diagonals;
    numEdge = edgeCount;
    numDiag = diagonalCount;
}

// Limit position of the ring's centre points[count]. b is -1 for a closed ring, otherwise the
// entry after the ring's gap.
template <class T>
T ringLimitPoint(const T* points, const unsigned char* edgeFlags, int count, int b, int mode,
                 const int* order = nullptr) {
    const T& v = points[count];
    if (b != -1) return boundaryLimitPoint(v, points[b - 1], points[b]);
    T edgeSum, diagSum, sum;
    int numEdge, numDiag;
    float m;
    ringNeighbourSums(points, edgeFlags, count, order, edgeSum, numEdge, diagSum, numDiag);
    combineRingSums(edgeSum, numEdge, diagSum, numDiag, mode, sum, m);
    return limitFromSums(v, sum, m);
}

// The limit tangents of a closed ring of count entries (count <= RingTables::maxCount). count
// may be a std::integral_constant, whose sums are unrolled.
template <class T, class Points, class Count>
QUIL_SUBDIV_RULE void closedRingTangents(const Points& points, Count count, T& tangentU, T& tangentV) {
    const LaneWeight* cosines = RingTables::get().closedCosLanes(count);
    const LaneWeight* sines = RingTables::get().closedSinLanes(count);
    typename Packed<T>::Type sumU, sumV;
    const auto add = [&](int i) {
        const auto point = pack(points[i]);
        sumU += point * cosines[i];
        sumV += point * sines[i];
    };
    if constexpr (std::is_integral<Count>::value) {
        for (int i = 0; i < count; ++i) add(i);
    } else {
#pragma GCC unroll 16
        for (int i = 0; i < Count::value; ++i) add(i);
    }
    unpack(sumU, tangentU);
    unpack(sumV, tangentV);
}

// closedRingTangents of a ring whose entry i is points[(i + rotation) mod count], rotation
// below count: the same sums in the same order, walked in two runs instead of wrapping every
// index.
template <class T>
QUIL_SUBDIV_RULE void rotatedRingTangents(const T* points, int rotation, int count, T& tangentU, T& tangentV) {
    const LaneWeight* cosines = RingTables::get().closedCosLanes(count);
    const LaneWeight* sines = RingTables::get().closedSinLanes(count);
    typename Packed<T>::Type sumU, sumV;
    const auto add = [&](const T& p, int i) {
        const auto point = pack(p);
        sumU += point * cosines[i];
        sumV += point * sines[i];
    };
    const int split = count - rotation;
    for (int i = 0; i < split; ++i) add(points[rotation + i], i);
    for (int i = split; i < count; ++i) add(points[i - split], i);
    unpack(sumU, tangentU);
    unpack(sumV, tangentV);
}

// The two limit tangents of the ring's centre points[count] (not normalised). A closed ring
// weighs its entries by cos and sin at equal angular steps. An open ring runs from entry b
// (angle 0) round to entry b-1 (angle pi); its inner entries are numbered in that angular
// order, b+1, b+2, ... (mod count), so that the gap may lie anywhere in the ring. points[i]
// gives entry i (an array, or a view that finds the entries where they lie).
template <class T, class Points>
QUIL_SUBDIV_RULE void ringTangents(const Points& points, int count, int b, T& tangentU, T& tangentV) {
    tangentU = T();
    tangentV = T();
    const T& v = points[count];
    const bool tabled = count <= RingTables::maxCount;
    if (b == -1 && tabled) {
        closedRingTangents(points, count, tangentU, tangentV);
        return;
    }
    if (b == -1) {
        for (int i = 0; i < count; ++i) {
            const float angle = twoPi * static_cast<float>(i) / static_cast<float>(count);
            tangentU += points[i] * std::cos(angle);
            tangentV += points[i] * std::sin(angle);
        }
        return;
    }
    const T& before = points[b - 1];
    const T& after = points[b];
    tangentU = after - before;
    if (count == 2) {
        tangentV = (after + before) - v * 2.0f;
    } else if (count == 3) {
        tangentV = points[(b + 1) % 3] - v;
    } else if (tabled) {
        const float* sines = RingTables::get().openSin(count);
        T inner;
        for (int k = 1; k <= count - 2; ++k) inner += points[(b + k) % count] * sines[k];
        tangentV = -((before + after) * sines[1] + inner * (2.0f * RingTables::get().openCos(count) - 2.0f));
    } else {
        const float theta = pi / static_cast<float>(count - 1);
        T inner;
        for (int k = 1; k <= count - 2; ++k) inner += points[(b + k) % count] * std::sin(static_cast<float>(k) * theta);
        tangentV = -((before + after) * std::sin(theta) + inner * (2.0f * std::cos(theta) - 2.0f));
    }
}

}  // namespace subdiv
}  // namespace QUtils
