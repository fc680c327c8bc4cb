// Interior of a triangle patch: Loop's regular rules (edge points 3/8, 3/8, 1/8, 1/8; old
// points 5/8 and 1/16 per neighbour; limit 1/2 and 1/12) on the triangle lattice, whose
// directions are (1, 0), (1, 1) and (0, 1).
#pragma once

#include <cmath>

#include "geometry/smoothed/patch/SubdivPatch.h"
#include "geometry/smoothed/patch/SubdivPatchInterior.h"
#include "geometry/smoothed/patch/SubdivRules.h"
#include "geometry/smoothed/patch/TangentTables.h"

namespace QUtils {

// The base class reaches the patch through a pointer, and the passes here touch interior points
// only, so border points must be written elsewhere. Rows and columns count from 1, with column at
// most row.
template <class T>
class TriSubdivPatchInterior : public SubdivPatchInterior<T, 3> {
public:
    // Expects patch.spacing to be the new, halved spacing: old points lie 2 * s apart. All four
    // loops read one buffer and write the other, so no result feeds into another and the loop
    // order is free.
    void subdivideStep() override {
        SubdivPatch<T, 3>& patch = *this->patch;
        const int s = patch.spacing, n = patch.gridSize, read = 1 - patch.curBuffer, write = patch.curBuffer;
        auto p = [&](int r, int c) -> const T& { return patch.point(GridPos{r, c}, read); };
        auto w = [&](int r, int c) -> T& { return patch.point(GridPos{r, c}, write); };
        // Midpoints of (1, 1) edges. With s = 1 and n = 5 the one such point is (4, 2), between
        // (3, 1) and (5, 3), with (3, 3) and (5, 1) opposite. The column limit leaves out the
        // border c = r.
        for (int r = s + 1; r <= n - s; r += 2 * s)
            for (int c = s + 1; c <= r - 2 * s; c += 2 * s)
                w(r, c) = subdiv::edgePoint(p(r - s, c - s), p(r + s, c + s), p(r - s, c + s), p(r + s, c - s));
        for (int r = s + 1; r <= n - s; r += 2 * s)
            for (int c = 2 * s + 1; c <= r - s; c += 2 * s)
                w(r, c) = subdiv::edgePoint(p(r - s, c), p(r + s, c), p(r - s, c - 2 * s), p(r + s, c + 2 * s));
        for (int r = 2 * s + 1; r <= n - 2 * s; r += 2 * s)
            for (int c = s + 1; c <= r - s; c += 2 * s)
                w(r, c) = subdiv::edgePoint(p(r, c - s), p(r, c + s), p(r - 2 * s, c - s), p(r + 2 * s, c + s));
        // The weight is about 0.375, so an old point keeps about 0.625 and takes about 0.0625 from
        // each neighbour.
        const double alpha = regularWeight();
        const float keep = static_cast<float>(1.0 - alpha), share = static_cast<float>(alpha / 6.0);
        for (int r = 2 * s + 1; r <= n - 2 * s; r += 2 * s)
            for (int c = 2 * s + 1; c <= r - 2 * s; c += 2 * s) w(r, c) = p(r, c) * keep + ringSum(p, r, c, 2 * s) * share;
    }

    // Works at distance 1, so the buffer being read must already hold the full grid.
    void computeLimitPositions() override {
        SubdivPatch<T, 3>& patch = *this->patch;
        const int n = patch.gridSize, read = 1 - patch.curBuffer, write = patch.curBuffer;
        auto p = [&](int r, int c) -> const T& { return patch.point(GridPos{r, c}, read); };
        const double a = 8.0 * regularWeight();
        // With a close to 3 this gives 3 / 6, about one half.
        const double weight = a / (a + 3.0);
        const float keep = static_cast<float>(1.0 - weight), share = static_cast<float>(weight / 6.0);
        for (int r = 3; r <= n - 1; ++r)
            for (int c = 2; c <= r - 1; ++c) patch.point(GridPos{r, c}, write) = p(r, c) * keep + ringSum(p, r, c, 1) * share;
    }

    void computeTangents() override {
        const int n = this->patch->gridSize;
        // Visits the same points as computeLimitPositions: for gridSize 5 these are (3, 2), (4, 2)
        // and (4, 3).
        for (int r = 3; r <= n - 1; ++r)
            for (int c = 2; c <= r - 1; ++c) this->patch->accumulateTangents(GridPos{r, c}, subdiv::triNeighbours, 6);
    }

private:
    // The vertex weight of valence 6 in double precision, from the single-precision pi / 3.
    static double regularWeight() {
        const double c = 3.0 + 2.0 * std::cos(static_cast<double>(subdiv::pi / 3.0f));
        return (40.0 - c * c) / 64.0;
    }

    // The six lattice neighbours at distance d, added in mirror pairs.
    template <class Read>
    static T ringSum(const Read& p, int r, int c, int d) {
        // Float addition depends on grouping, so changing these brackets can change the last bits
        // of the result.
        return (p(r - d, c - d) + p(r + d, c + d)) + ((p(r - d, c) + p(r + d, c)) + (p(r, c - d) + p(r, c + d)));
    }
};

}  // namespace QUtils
