/*
 * Inserts the curves one at a time, each descending from the root, then walks the finished tree
 * with an explicit stack to write the regions. Nodes keep the caller's curve pointers, which must
 * stay valid until the walk ends; the regions receive copies.
 */
#include "geometry/nurbs/trims/TrimCurveLists.h"

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

// Control points divided by their weights in single precision.
UVLoop controlPolygon(const TrimCurveData& curve) {
    UVLoop polygon;
    polygon.reserve(curve.cvs.size());
    for (const Vector& cv : curve.cvs) polygon.push_back({double(cv.x / cv.z), double(cv.y / cv.z)});
    return polygon;
}

}  // namespace

bool curveContainsCurve(const TrimCurveData& outer, const TrimCurveData& inner) {
    const UVLoop outerPolygon = controlPolygon(outer);
    for (const UVPoint& p : controlPolygon(inner))
        if (!isPointInLoop(outerPolygon, p)) return false;
    return true;
}

void TrimCurveTree::insertTrimCurve(const TrimCurveData* curve) {
    int node = 0;
    for (;;) {
        int inside = -1;
        for (int child : nodes[node].children) {
            if (curveContainsCurve(*nodes[child].curve, *curve)) {
                inside = child;
                break;
            }
        }
        if (inside < 0) break;
        node = inside;
    }
    // Taken before the append, so it is the new node's index; links are indices because growing
    // the array may move the nodes.
    const int added = static_cast<int>(nodes.size());
    nodes.emplace_back();
    nodes.back().curve = curve;
    nodes[node].children.push_back(added);
}

int TrimCurveTree::collectTrimRegions(TrimRegionList& trims) const {
    int cursor = -1;
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const Node& node = nodes[pending.back()];
        pending.pop_back();
        if (node.curve && node.curve->boundary) {
            TrimRegionData& region = trims[++cursor];
            region.outerCurves.assign(1, *node.curve);
            region.innerLoops.clear();
            for (int child : node.children) region.innerLoops.push_back(TrimCurveList(1, *nodes[child].curve));
        }
        // Reversed so that the first child is popped first: children 1, 2 are pushed as 2, 1.
        // Holes push theirs too, so an island within a hole still gets its own region.
        pending.insert(pending.end(), node.children.rbegin(), node.children.rend());
    }
    return cursor;
}

int buildTrimRegionsFromCurves(const std::vector<const TrimCurveData*>& curves, TrimRegionList& trims) {
    TrimCurveTree tree;
    size_t islands = 0;
    for (const TrimCurveData* curve : curves) {
        if (curve->boundary) ++islands;
        tree.insertTrimCurve(curve);
    }
    // The walk visits each node once, so this count exactly fits its writes: three islands fill
    // regions 0 to 2 and return 2.
    trims.resize(islands);
    return tree.collectTrimRegions(trims);
}

}  // namespace QUtils
