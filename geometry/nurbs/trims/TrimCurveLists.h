// Trim regions from a flat list of curves, each an island or a hole: the curves are sorted into
// a containment tree by their control polygons, and every island of the tree becomes a region
// with the curves directly inside it as its inner boundaries. A curve inserted later never takes
// an earlier curve under it, so the list order decides the nesting.
#pragma once

#include "geometry/nurbs/TrimData.h"

namespace QUtils {

// Every control point of inner lies inside or on the control polygon of outer (an inner curve
// without control points is contained by every curve).
bool curveContainsCurve(const TrimCurveData& outer, const TrimCurveData& inner);

// The working tree of one build. Nodes live in one array (no recursion anywhere, whatever the
// nesting depth); node 0 is the root and has no curve.
class TrimCurveTree {
public:
    TrimCurveTree() : nodes(1) {}
    // Under the first child at each level that contains the curve, else as the last child.
    void insertTrimCurve(const TrimCurveData* curve);
    // Fills regions in depth-first pre-order of the islands, children in list order; every
    // child of an island, island or hole, is one of its inner boundaries. Returns the cursor:
    // the index of the last region filled, -1 for none. `trims` must hold a region per island.
    int collectTrimRegions(TrimRegionList& trims) const;

private:
    struct Node {
        const TrimCurveData* curve = nullptr;
        std::vector<int> children;
    };
    std::vector<Node> nodes;
};

// The regions of the listed curves (islands and holes, in list order) into `trims`, resized to
// the island count; returns the index of the last region filled, -1 for none.
int buildTrimRegionsFromCurves(const std::vector<const TrimCurveData*>& curves, TrimRegionList& trims);

}  // namespace QUtils
