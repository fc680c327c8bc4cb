// Nets, measures and receivers of the subdivision tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "geometry/nurbs/eval/ControlNet.h"
#include "geometry/nurbs/tessellation/DomainTessellator.h"
#include "geometry/nurbs/tessellation/DomainTreeCell.h"
#include "geometry/nurbs/tessellation/PartitionCallback.h"
#include "geometry/nurbs/trims/FlatnessEvaluator.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/UVLoop.h"
#include "qutils/QuilRenderer.h"

namespace tesstest {

using namespace QUtils;

// A clamped bicubic 4 x 4 net over [0, 1]^2: x follows v, y follows u, z = height(r, c).
inline ControlNet bicubicNet(const std::function<double(int, int)>& height) {
    ControlNet net;
    net.allocate(3, 3, 4, 4, false, false);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) net.rows[r][c] = {c / 3.0, r / 3.0, height(r, c), 1.0};
    return net;
}

// A bicubic patch seen from 3 units away; one corner pulled towards the camera bends the
// surface unevenly, so that leaves of different sizes meet.
inline ControlNet uneven() {
    return bicubicNet([](int r, int c) { return r == 3 && c == 3 ? -1.5 : r == 2 && c == 1 ? 0.4 : 0.0; });
}

// Frame data with the three values the screen-space measure reads.
struct TestFrame : QuilFrameData {
    TestFrame(double x, double y, double z, float fieldOfView, int width) {
        cameraPos = TracePoint(x, y, z);
        fov = fieldOfView;
        imgWidth = width;
    }
};

// Deviation of the middle point's height from the chord's mean height: rows (along v) and
// columns (along u) of a net can be bent independently.
class HeightDeviation : public FlatnessEvaluator {
public:
    double flatnessError(const Vector& a, const Vector& b, const Vector& c) override {
        return std::fabs(double(c.z) - 0.5 * (double(a.z) + double(b.z)));
    }
};

// Always the same value: 0 never flat under a threshold of 0, NaN from a broken measure.
class FixedError : public FlatnessEvaluator {
public:
    explicit FixedError(double value) : value(value) {}
    double flatnessError(const Vector&, const Vector&, const Vector&) override { return value; }
    double value;
};

class LeafRecorder : public PartitionCallback {
public:
    void handlePartition(DomainTreeCell& cell) override { leaves.push_back(&cell); }
    std::vector<DomainTreeCell*> leaves;
};

// Triangulates every partition as it is handed out.
class EmittingCallback : public PartitionCallback {
public:
    explicit EmittingCallback(DomainTessellator& tessellator) : tessellator(tessellator) {}
    void handlePartition(DomainTreeCell& cell) override { tessellator.emitCells(cell); }
    DomainTessellator& tessellator;
};

// Triangulates every partition of a built tessellator into sink as the renderer asks for
// them: with made cells kept (at compile time) in one traversal from the root that all
// partitions share, else (on demand) in a traversal per partition.
inline void emitEveryPartition(DomainTessellator& tessellator, TriCallback& sink) {
    tessellator.setTriCallback(&sink);
    if (tessellator.keepMadeCells) tessellator.beginTraversal(tessellator.rootCell());
    EmittingCallback emitting(tessellator);
    tessellator.forEachLeaf(emitting);
    tessellator.removeMadeCells();
    tessellator.setTriCallback(nullptr);
}

inline int countCells(const DomainTreeCell& cell) {
    int count = 1;
    for (const DomainTreeCell* child : cell.children)
        if (child) count += countCells(*child);
    return count;
}

inline int countLeaves(DomainTessellator& tessellator) {
    LeafRecorder recorder;
    tessellator.forEachLeaf(recorder);
    return int(recorder.leaves.size());
}

// Splits every cell below this one that is not a leaf, with no cell budget; collects the leaves.
inline void refineWithoutBudget(DomainTreeCell& cell, std::vector<CellRect>& leaves) {
    if (cell.isLeaf()) {
        leaves.push_back(cell.rect);
        return;
    }
    cell.ensureChildren(1);
    for (DomainTreeCell* child : cell.children) refineWithoutBudget(*child, leaves);
}

// The triangles of an untrimmed surface refined from its build until every cell is flat or at
// the depth limit, whatever it costs: a crack-free triangulation of the domain whose corners
// are the leaves' corners, V of them with B on the border, has 2V - B - 2 triangles.
inline size_t unboundedTriangleCount(DomainTessellator& built) {
    std::vector<CellRect> leaves;
    refineWithoutBudget(built.rootCell(), leaves);
    std::vector<std::pair<int32_t, int32_t>> corners;
    for (const CellRect& r : leaves)
        corners.insert(corners.end(), {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y0}, {r.x1, r.y1}});
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    const auto onBorder = [](int32_t a) { return a == 0 || a == kDomainGridSize; };
    const auto border = std::count_if(corners.begin(), corners.end(), [&](const std::pair<int32_t, int32_t>& c) {
        return onBorder(c.first) || onBorder(c.second);
    });
    return 2 * corners.size() - size_t(border) - 2;
}

// The area of the trim regions as prepared: outer loops less holes.
inline double preparedRegionArea(const DomainTreeCell& root) {
    double area = 0.0;
    for (const CellTrimRegion& region : root.trimRegions) {
        for (const UVLoop& loop : region.outerLoops) area -= doubledSignedArea(loop) / 2;
        for (const UVLoop& loop : region.innerLoops) area += doubledSignedArea(loop) / 2;
    }
    return area;
}

}  // namespace tesstest
