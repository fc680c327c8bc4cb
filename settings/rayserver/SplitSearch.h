// The static triangle tree's surface-area split search, used when the tree is built with a
// non-zero split mode: candidate planes are scored by the half surfaces of the two parts times
// the records reaching into each, and the best is taken when it is cheap enough against
// keeping the node as a leaf.
//
// Candidates: with fewer than 128 records every record's sides on the hint axis; with more,
// sampled positions on an axis (eight samples refined between them: by the difference of the
// counts in split modes 1 to 3, by the change of the counts in mode 4 and above), the
// quadratic cost between neighbouring positions minimised; and just outside the faces' box on
// each axis. The hint axis cycles x, y, z with the depth, x at the root.
#pragma once

#include <vector>

#include "geometry/mesh/FaceTreeBase.h"
#include "geometry/mesh/SDTreeBase.h"

namespace QUtils {

class SurfaceAreaSplitSearch : public SDTreeSplitSearch {
public:
    // A sampled position: lower = records with min <= position, upper = records with max >=
    // position (both scaled by 0.75 when either is zero).
    struct Sample {
        float position;
        float lower;
        float upper;
    };
    // Most positions that one interval of the mode-4 refinement inserts.
    static constexpr int maxInsertedPerInterval = 64;

    // The tree's maxDepth is the level limit of the cost threshold.
    explicit SurfaceAreaSplitSearch(const FaceTreeBase& tree) : tree(tree) {}
    void setMode(int splitMode) { mode = splitMode; }

    SDTreeSplit search(FaceBuildList& list, int count, const TreeBox& box, const TreeBox& faces, int level,
                       int splitsAbove) const override;

    // The pieces of the search, for tests.
    // Cost of the plane at x on axis a with the given counts.
    static double planeCost(const TreeBox& box, int axis, double x, double lower, double upper);
    // The candidate positions of the sampled search on one axis, in position order.
    std::vector<Sample> samplePositions(FaceBuildList& list, int count, const TreeBox& faces, int axis) const;
    // Cheapest point of the piecewise-quadratic cost along the samples; cost is the largest
    // float (and position 0) with fewer than two samples.
    static void cheapestAlong(const std::vector<Sample>& samples, const TreeBox& box, int axis, float& position,
                              double& cost);

private:
    const FaceTreeBase& tree;
    int mode = 1;
};

}  // namespace QUtils
