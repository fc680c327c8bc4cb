// Interior of a quadrilateral patch: Loop's triangle rules applied to both diagonal
// triangulations of the grid and averaged, so face and edge points are Catmull-Clark's and
// old points keep Loop's regular weights (5/8, 1/16 per edge neighbour, 1/32 per diagonal).
#pragma once

#include "geometry/smoothed/patch/SubdivPatch.h"
#include "geometry/smoothed/patch/SubdivPatchInterior.h"
#include "geometry/smoothed/patch/SubdivRules.h"
#include "geometry/smoothed/patch/TangentTables.h"

namespace QUtils {

// Computes the points strictly inside the face; rows and columns 1 and n are read but not written
// here. The step and the limit rule read one buffer and write the other, so no result feeds into
// another of the same pass.
template <class T>
class QuadSubdivPatchInterior : public SubdivPatchInterior<T, 4> {
public:
    // Spacing s is that of the new points, and old ones lie 2s apart. For n = 5 and s = 1 the old
    // rows are 1, 3 and 5 and the new ones 2 and 4; for s = 2 only the face point (3, 3) is
    // written.
    void subdivideStep() override {
        SubdivPatch<T, 4>& patch = *this->patch;
        const int s = patch.spacing, n = patch.gridSize, read = 1 - patch.curBuffer, write = patch.curBuffer;
        auto p = [&](int r, int c) -> const T& { return patch.point(GridPos{r, c}, read); };
        auto w = [&](int r, int c) -> T& { return patch.point(GridPos{r, c}, write); };
        for (int r = s + 1; r <= n - s; r += 2 * s)
            for (int c = s + 1; c <= n - s; c += 2 * s)
                w(r, c) = subdiv::facePoint(p(r - s, c - s), p(r + s, c + s), p(r - s, c + s), p(r + s, c - s));
        // New points on old rows, between two old columns. The quadrilaterals above and below each
        // contribute the midpoint of their far edge.
        for (int r = 2 * s + 1; r <= n - 2 * s; r += 2 * s)
            for (int c = s + 1; c <= n - s; c += 2 * s)
                w(r, c) = subdiv::edgePoint(p(r, c - s), p(r, c + s), subdiv::midpoint(p(r - 2 * s, c - s), p(r - 2 * s, c + s)),
                                            subdiv::midpoint(p(r + 2 * s, c - s), p(r + 2 * s, c + s)));
        // The same rule with rows and columns exchanged.
        for (int r = s + 1; r <= n - s; r += 2 * s)
            for (int c = 2 * s + 1; c <= n - 2 * s; c += 2 * s)
                w(r, c) = subdiv::edgePoint(p(r - s, c), p(r + s, c), subdiv::midpoint(p(r - s, c - 2 * s), p(r + s, c - 2 * s)),
                                            subdiv::midpoint(p(r - s, c + 2 * s), p(r + s, c + 2 * s)));
        // Valence 6 counts four edge neighbours fully and four diagonal ones by half, matching
        // ringSum; dividing alpha by 6 makes all weights add up to 1.
        const float alpha = subdiv::valenceWeight(6.0f);
        for (int r = 2 * s + 1; r <= n - 2 * s; r += 2 * s)
            for (int c = 2 * s + 1; c <= n - 2 * s; c += 2 * s)
                w(r, c) = p(r, c) * (1.0f - alpha) + ringSum(p, r, c, 2 * s) * (alpha / 6.0f);
    }

    // Here the neighbours are one grid step away, so the grid must already be refined to spacing
    // 1.
    void computeLimitPositions() override {
        SubdivPatch<T, 4>& patch = *this->patch;
        const int n = patch.gridSize, read = 1 - patch.curBuffer, write = patch.curBuffer;
        auto p = [&](int r, int c) -> const T& { return patch.point(GridPos{r, c}, read); };
        const subdiv::RuleWeights weights = subdiv::limitWeights(6.0f);
        for (int r = 2; r <= n - 1; ++r)
            for (int c = 2; c <= n - 1; ++c) patch.point(GridPos{r, c}, write) = subdiv::blend(p(r, c), ringSum(p, r, c, 1), weights);
    }

    void computeTangents() override {
        const int n = this->patch->gridSize;
        // Leaving out the outermost face rows and columns gives each point all eight neighbours
        // within the face.
        for (int r = 2; r <= n - 1; ++r)
            for (int c = 2; c <= n - 1; ++c) this->patch->accumulateTangents(GridPos{r, c}, subdiv::quadNeighbours, 8);
    }

private:
    // Edge neighbours at distance d plus half of the diagonal neighbours, added in mirror pairs.
    template <class Read>
    static T ringSum(const Read& p, int r, int c, int d) {
        // Float addition depends on grouping. Pairing opposite neighbours gives the same bits when
        // the grid is mirrored or turned by a quarter.
        const T edges = (p(r - d, c) + p(r + d, c)) + (p(r, c - d) + p(r, c + d));
        const T diagonals = (p(r - d, c - d) + p(r + d, c + d)) + (p(r - d, c + d) + p(r + d, c - d));
        return edges + diagonals * 0.5f;
    }
};

}  // namespace QUtils
