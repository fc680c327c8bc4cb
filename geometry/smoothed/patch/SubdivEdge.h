// Side element of a subdivision patch: owns the points along one side of the face and the
// outer row, the copies of the neighbouring face's points next to the side, which it refines
// with the neighbour's own rules. Every edge is refined to the patch's largest level; only
// the points of the edge's own level go to the limit surface, and the points between them
// are filled in along straight lines, so two faces of different levels meet exactly.
#pragma once

#include <type_traits>

#include "geometry/smoothed/patch/SubdivPatchElement.h"
#include "geometry/smoothed/patch/SubdivPatchInterface.h"
#include "geometry/smoothed/patch/SubdivRules.h"
#include "geometry/smoothed/patch/SubdivVertex.h"

namespace QUtils {

// A ring entry of a point on an edge: offset along the edge, and row (-1 outer, 0 the edge,
// +1 inner).
struct EdgeRingOffset {
    int along;
    int across;
};

template <class T, int N>
class SubdivEdge final : public SubdivPatchElement<T, N> {
public:
    static constexpr int maxRing = 9;

    SubdivEdge()
        : level(0), isBoundary(0), quadAcross(0), limitMode(0), startVertex(nullptr), endVertex(nullptr), edgeAnchor{0, 0},
          direction{0, 0}, ringCount(0), boundaryIndex(0), ring(nullptr), stepWeights{}, limitWeights{}, ownLimits(nullptr),
          edgeOffset(0), outerOffset(0), innerOffset(0), directionOffset(0) {}

    // Points of the edge's own level between the corners: 2^level - 1.
    int numOwnPoints() const { return (1 << level) - 1; }

    // Called when the patch has just computed the edge's own level (in the given buffer, with
    // the inner row at that level's spacing) and will refine further: keeps the limit points
    // of the edge's own points. Both faces of the edge compute them from the same points of
    // that level, whatever their own largest levels, so they get the same limit points (taken
    // at each face's last level they would differ by rounding and crack the shared edge).
    void captureOwnLimits(int buffer) {
        if (!isSmooth()) return;
        withRows(this->patch->spacing, buffer, [this](const auto& rows) {
            for (int k = 1; k <= numOwnPoints(); ++k) ownLimits[k - 1] = limitPoint(rows, k);
        });
    }

    // Smoothed when either end vertex is smooth; otherwise the edge stays a straight line.
    bool isSmooth() const { return startVertex->isSmooth() || endVertex->isSmooth(); }

    // Whether the first level's step writes more than the edge's middle point: the centre of
    // the quadrilateral across a smoothed edge, in the outer row.
    bool refinesOuterRowAtFirstLevel() const { return quadAcross && isSmooth(); }

    // The ring of a point on this edge, once around it: previous edge point, the outer side,
    // next edge point, the inner side; the centre follows at index ringCount. It depends only
    // on the face across, so the three possible rings are made once.
    void buildRing() {
        static const RingShape shapes[3] = {RingShape(true, false), RingShape(false, false), RingShape(false, true)};
        const RingShape& shape = shapes[isBoundary ? 0 : quadAcross ? 2 : 1];
        ring = shape.entries;
        ringCount = shape.count;
        boundaryIndex = isBoundary ? 1 : -1;
        limitMode = shape.limitMode;
        stepWeights = shape.stepWeights;
        limitWeights = shape.limitWeights;
    }

    void subdivideStep() override {
        withRows(this->patch->spacing, 1 - this->patch->curBuffer, [this](const auto& rows) { subdivideStepWith(rows); });
    }

    void computeLimitPositions() override {
        withRows(1, 1 - this->patch->curBuffer, [this](const auto& rows) { computeLimitPositionsWith(rows); });
    }

    // The steps of an edge's points and its outer row, with the rows typed by the face across.
    template <class Rows>
    void subdivideStepWith(const Rows& rows) {
        const int s = this->patch->spacing;
        const int lastIndex = (this->patch->gridSize - 1) >> __builtin_ctz(s);  // s is a power of two
        const Line out = line(edgeOffset, s, this->patch->curBuffer);
        if (!isSmooth() || isBoundary) {
            for (int k = 1; k < lastIndex; k += 2) out[k] = subdiv::midpoint(rows.e(k - 1), rows.e(k + 1));
            for (int k = 2; k < lastIndex - 1; k += 2)
                out[k] = isSmooth() ? subdiv::boundaryVertexPoint(rows.e(k), rows.e(k - 2), rows.e(k + 2)) : rows.e(k);
            return;
        }
        for (int k = 1; k < lastIndex; k += 2)
            out[k] = subdiv::edgePoint(rows.e(k - 1), rows.e(k + 1), rows.sideContribution(-1, k), rows.sideContribution(1, k));
        for (int k = 2; k < lastIndex - 1; k += 2) {
            Sums sums = rows.around(k, 2);
            const T& v = rows.e(k);
            out[k] = subdiv::blend(v, sums.numDiag ? sums.edge + sums.diag * 0.5f : sums.edge, stepWeights);
        }
        refineOuterRow(rows, line(outerOffset, s, this->patch->curBuffer), lastIndex);
    }

    template <class Rows>
    void computeLimitPositionsWith(const Rows& rows) {
        const int n = this->patch->gridSize;
        const int shift = this->patch->maxLevel - level, g = 1 << shift;
        const Line out = line(edgeOffset, 1, this->patch->curBuffer);
        if (!isSmooth()) {
            for (int p = 1; p <= n - 2; ++p) out[p] = rows.e(p);
            return;
        }
        for (int p = g; p <= n - 2; p += g) out[p] = shift > 0 ? ownLimits[(p >> shift) - 1] : limitPoint(rows, p);
        if (shift == 0) return;
        for (int p = 1; p <= n - 2; ++p) {
            const int r = p & (g - 1);
            if (r == 0) continue;
            const float t = static_cast<float>(r) / static_cast<float>(g);
            const int b = p - r;
            out[p] = out[b] * (1.0f - t) + out[b + g] * t;
        }
    }

    void computeTangents() override {
        const int n = this->patch->gridSize;
        const int read = 1 - this->patch->curBuffer;
        if (!isSmooth()) {
            for (int p = 1; p <= n - 2; ++p)
                blendTangents(p, 0, n - 1, static_cast<float>(p) / static_cast<float>(n - 1));
            return;
        }
        const int g = 1 << (this->patch->maxLevel - level);
        const Line edgeRow = line(edgeOffset, 1, read);
        RingView points;
        points.centre = edgeRow.base;
        const int rowOffsets[3] = {pointStride * (outerOffset - edgeOffset), 0, pointStride * (innerOffset - edgeOffset)};
        if (boundaryIndex != -1) {
            placeRing(points, edgeRow.step, rowOffsets, ringCount + 1);
            ownPointTangents(points, g, n, [this](const RingView& r, T& u, T& v) { subdiv::ringTangents(r, ringCount, boundaryIndex, u, v); });
        } else if (ringCount == 6) {
            closedOwnPointTangents(points, edgeRow.step, rowOffsets, g, n, std::integral_constant<int, 6>());
        } else if (ringCount == 7) {
            closedOwnPointTangents(points, edgeRow.step, rowOffsets, g, n, std::integral_constant<int, 7>());
        } else {
            closedOwnPointTangents(points, edgeRow.step, rowOffsets, g, n, std::integral_constant<int, 8>());
        }
        if (g == 1) return;
        for (int p = 1; p <= n - 2; ++p) {
            const int r = p & (g - 1);
            if (r != 0) blendTangents(p, p - r, p - r + g, static_cast<float>(r) / static_cast<float>(g));
        }
    }

    int level;
    unsigned char isBoundary;
    unsigned char quadAcross;
    int limitMode;
    SubdivVertex<T, N>* startVertex;
    SubdivVertex<T, N>* endVertex;
    GridPos edgeAnchor;
    GridPos direction;
    int ringCount;
    int boundaryIndex;
    const EdgeRingOffset* ring;
    // The vertex rule's and the limit rule's weights of the edge's points.
    subdiv::RuleWeights stepWeights;
    subdiv::RuleWeights limitWeights;
    // Limit points of the edge's own points, kept from their level when the patch refines
    // further (storage of the patch).
    T* ownLimits;
    // The anchors and the direction as grid offsets, set with them; the outer row's start, and
    // the inner row's, which moves with the spacing, are kept as offsets only.
    int edgeOffset;
    int outerOffset;
    int innerOffset;
    int directionOffset;

private:
    // Neighbour sums around an edge point, each the sum of mirror pairs.
    struct Sums {
        T edge;
        int numEdge;
        T diag;
        int numDiag;
    };

    static constexpr int pointStride = SubdivPatch<T, N>::pointStride;

    // The points of one buffer along a row parallel to the edge: point k at base[k * step].
    struct Line {
        T* base;
        int step;
        QUIL_SUBDIV_RULE T& operator[](int k) const { return base[k * step]; }
    };
    // The row through the anchor at grid offset anchorOffset, at the given spacing.
    QUIL_SUBDIV_RULE Line line(int anchorOffset, int spacing, int buffer) const {
        return Line{this->patch->pointsOf(buffer) + pointStride * anchorOffset, pointStride * spacing * directionOffset};
    }

    // The three rows of the edge at one spacing, read from one buffer. Side -1 is the outer
    // row, +1 the inner row; QuadOuter: a quadrilateral lies across the edge.
    template <bool QuadOuter>
    class Rows {
    public:
        static constexpr bool quadOuter = QuadOuter;

        Rows(const SubdivEdge& edge, int spacing, int buffer)
            : edgeRow(edge.line(edge.edgeOffset, spacing, buffer)), outerRow(edge.line(edge.outerOffset, spacing, buffer)),
              innerRow(edge.line(edge.innerOffset, spacing, buffer)) {}

        QUIL_SUBDIV_RULE const T& e(int k) const { return edgeRow[k]; }
        QUIL_SUBDIV_RULE const T& side(int which, int k) const { return which < 0 ? outerRow[k] : innerRow[k]; }
        QUIL_SUBDIV_RULE bool quadSide(int which) const { return which < 0 ? QuadOuter : N == 4; }

        // What the face on one side of the old edge segment k-1..k+1 gives its new midpoint
        // k: a triangle's third corner, or the midpoint of a quadrilateral's far edge.
        QUIL_SUBDIV_RULE T sideContribution(int which, int k) const {
            return quadSide(which) ? subdiv::midpoint(side(which, k - 1), side(which, k + 1)) : side(which, k - 1);
        }

        // Sums over the neighbours of edge point p whose neighbours lie h indices away.
        QUIL_SUBDIV_RULE Sums around(int p, int h) const {
            Sums sums;
            sums.edge = e(p - h) + e(p + h);
            sums.edge += sideEdgeSum(-1, p, h) + sideEdgeSum(1, p, h);
            sums.numEdge = 2 + sideEdgeCount(-1) + sideEdgeCount(1);
            const bool outerDiag = quadSide(-1), innerDiag = quadSide(1);
            sums.numDiag = (outerDiag ? 2 : 0) + (innerDiag ? 2 : 0);
            if (outerDiag && innerDiag)
                sums.diag = sideDiagSum(-1, p, h) + sideDiagSum(1, p, h);
            else if (outerDiag || innerDiag)
                sums.diag = sideDiagSum(outerDiag ? -1 : 1, p, h);
            return sums;
        }

    private:
        // A triangle side joins the point to the two side points on either side of it; a
        // quadrilateral side to the point straight across.
        QUIL_SUBDIV_RULE T sideEdgeSum(int which, int p, int h) const {
            return quadSide(which) ? side(which, p) : side(which, p - h) + side(which, p);
        }
        QUIL_SUBDIV_RULE int sideEdgeCount(int which) const { return quadSide(which) ? 1 : 2; }
        QUIL_SUBDIV_RULE T sideDiagSum(int which, int p, int h) const { return side(which, p - h) + side(which, p + h); }

        Line edgeRow;
        Line outerRow;
        Line innerRow;
    };

    // Calls f with the edge's rows at one spacing in one buffer.
    template <class F>
    void withRows(int spacing, int buffer, F f) const {
        if (quadAcross)
            f(Rows<true>(*this, spacing, buffer));
        else
            f(Rows<false>(*this, spacing, buffer));
    }

    // The ring of one edge point, as the grid holds it: entry j at centre[offsets[j]].
    struct RingView {
        const T* centre;
        int offsets[maxRing];
        QUIL_SUBDIV_RULE const T& operator[](int j) const { return centre[offsets[j]]; }
    };

    // Tangents of the edge's own points (every g-th), each from its ring.
    template <class Tangents>
    QUIL_SUBDIV_RULE void ownPointTangents(RingView& ring, int g, int n, Tangents tangents) {
        const T* first = ring.centre;
        const int step = pointStride * directionOffset;
        auto* entries = this->patch->tangentData + edgeOffset;
        const int entryStep = directionOffset;
        for (int p = g; p <= n - 2; p += g) {
            ring.centre = first + p * step;
            auto& entry = entries[p * entryStep];
            tangents(ring, entry.u, entry.v);
        }
    }
    // A closed ring's tangents read its count entries, not the centre.
    template <class Count>
    void closedOwnPointTangents(RingView& points, int step, const int* rowOffsets, int g, int n, Count count) {
        placeRing(points, step, rowOffsets, count);
        ownPointTangents(points, g, n, [count](const RingView& r, T& u, T& v) { subdiv::closedRingTangents(r, count, u, v); });
    }
    // The first count ring entries as offsets from the centre point: step along the edge,
    // rowOffsets across (outer row, edge, inner row).
    template <class Count>
    QUIL_SUBDIV_RULE void placeRing(RingView& points, int step, const int* rowOffsets, Count count) const {
        for (int j = 0; j < count; ++j) points.offsets[j] = ring[j].along * step + rowOffsets[ring[j].across + 1];
    }

    // The ring and the rules' weights of an edge's points, by the face across: none (the
    // mesh boundary), a triangle or a quadrilateral.
    struct RingShape {
        EdgeRingOffset entries[maxRing];
        int count = 0;
        int limitMode;
        subdiv::RuleWeights stepWeights;
        subdiv::RuleWeights limitWeights;

        RingShape(bool boundary, bool quadAcross) {
            add(-1, 0);
            if (!boundary) {
                if (quadAcross) {
                    add(-1, -1);
                    add(0, -1);
                    add(1, -1);
                } else {
                    add(-1, -1);
                    add(0, -1);
                }
            }
            add(1, 0);
            if (N == 4) {
                add(1, 1);
                add(0, 1);
                add(-1, 1);
            } else {
                add(0, 1);
                add(-1, 1);
            }
            entries[count] = EdgeRingOffset{0, 0};
            if (N == 4)
                limitMode = quadAcross ? 1 : 2;
            else
                limitMode = quadAcross ? 2 : 0;
            // Every point along the edge has the same neighbour counts, so one valence.
            const int numEdge = 2 + (quadAcross ? 1 : 2) + (N == 4 ? 1 : 2);
            const int numDiag = (quadAcross ? 2 : 0) + (N == 4 ? 2 : 0);
            stepWeights = subdiv::vertexWeights(numDiag ? static_cast<float>(numEdge) + static_cast<float>(numDiag) * 0.5f
                                                        : static_cast<float>(numEdge));
            limitWeights = subdiv::limitWeights(subdiv::ringValence(numEdge, numDiag, limitMode));
        }
        void add(int along, int across) { entries[count++] = EdgeRingOffset{along, across}; }
    };

    template <class Rows>
    T limitPoint(const Rows& rows, int p) const {
        const T& v = rows.e(p);
        if (isBoundary) return subdiv::boundaryLimitPoint(v, rows.e(p - 1), rows.e(p + 1));
        const Sums sums = rows.around(p, 1);
        return subdiv::blend(v, subdiv::weightedRingSum(sums.edge, sums.diag, limitMode), limitWeights);
    }

    // New outer points, by the rules of the face across: the ends come from the corners.
    template <class Rows>
    void refineOuterRow(const Rows& rows, const Line& outer, int lastIndex) {
        if (Rows::quadOuter) {
            for (int k = 1; k < lastIndex; k += 2)
                outer[k] = subdiv::facePoint(rows.e(k - 1), rows.side(-1, k + 1), rows.e(k + 1), rows.side(-1, k - 1));
            for (int k = 2; k < lastIndex - 1; k += 2)
                outer[k] = subdiv::edgePoint(rows.side(-1, k), rows.e(k), subdiv::midpoint(rows.side(-1, k - 2), rows.e(k - 2)),
                                             subdiv::midpoint(rows.side(-1, k + 2), rows.e(k + 2)));
            return;
        }
        for (int k = 1; k < lastIndex - 2; k += 2)
            outer[k] = subdiv::edgePoint(rows.side(-1, k - 1), rows.e(k + 1), rows.e(k - 1), rows.side(-1, k + 1));
        for (int k = 2; k < lastIndex - 1; k += 2)
            outer[k] = subdiv::edgePoint(rows.side(-1, k), rows.e(k), rows.side(-1, k - 2), rows.e(k + 2));
    }

    void blendTangents(int p, int from, int to, float t) {
        auto* entries = this->patch->tangentData + edgeOffset;
        auto& a = entries[from * directionOffset];
        auto& b = entries[to * directionOffset];
        auto& out = entries[p * directionOffset];
        out.u = a.u * (1.0f - t) + b.u * t;
        out.v = a.v * (1.0f - t) + b.v * t;
    }
};

}  // namespace QUtils
