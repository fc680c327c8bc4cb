/*
 * Splits cells of the domain tree and decides for each new cell how the trims meet it and whether
 * and where it is split next. ensureChildren calls split, which halves the net, the trim loops and
 * the grid rectangle, then runs classifyTrims and chooseSplitDirection on each new child. That
 * order is fixed: classifying needs the child's rectangle, and the split choice counts the trim
 * points that classifying left. Depth limit, threshold and grid mapping come from the tessellator,
 * which must therefore outlive its cells.
 */
#include "geometry/nurbs/tessellation/DomainTreeCell.h"

#include <algorithm>
#include <cmath>

#include "geometry/nurbs/eval/NetSplit.h"
#include "geometry/nurbs/tessellation/DomainTessellator.h"
#include "geometry/nurbs/trims/FlatnessEvaluator.h"

namespace QUtils {

DomainTreeCell::DomainTreeCell(DomainTreeCell* parent, DomainTessellator& tessellator)
    : depth(parent ? parent->depth + 1 : 0), tessellator(tessellator), parent(parent) {}

// Deletes the whole subtree by recursion, whose depth is bounded because cells at the
// tessellator's maxDepth are leaves.
DomainTreeCell::~DomainTreeCell() {
    for (DomainTreeCell*& child : children) {
        delete child;
        child = nullptr;
    }
}

void DomainTreeCell::ensureChildren(uint8_t madeFlag) {
    // A leaf keeps null children, so callers test isLeaf before they use them.
    if ((children[0] && children[1]) || isLeaf())
        return;
    // A cell that no split makes again gives its loops to its children: a made cell goes with
    // its children, and the refinement's splits are never undone. The root keeps the prepared loops.
    split(parent && (madeOnDemand || madeFlag == 0) ? SplitSource::kHandOver : SplitSource::kKeep);
    children[0]->madeOnDemand = madeFlag;
    children[1]->madeOnDemand = madeFlag;
}

void DomainTreeCell::split(SplitSource use) {
    // A child that exists keeps its contents; its half is computed into scratch and dropped.
    DomainTreeCell* made[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
        if (!children[i])
            children[i] = made[i] = new DomainTreeCell(this, tessellator);
    // Past this point at least one child is new, so the two halves never both point at the same
    // scratch objects.
    if (!made[0] && !made[1])
        return;
    ControlNet scratchNet;
    CellTrimRegionList scratchRegions;
    ControlNet& net0 = made[0] ? made[0]->net : scratchNet;
    ControlNet& net1 = made[1] ? made[1]->net : scratchNet;
    CellTrimRegionList& regions0 = made[0] ? made[0]->trimRegions : scratchRegions;
    CellTrimRegionList& regions1 = made[1] ? made[1]->trimRegions : scratchRegions;
    // Loops are handed over only when both halves go to new children.
    if (!made[0] || !made[1])
        use = SplitSource::kKeep;
    CellRect lower, upper;
    const bool inV = splitDirection == kSplitInV;
    // Every loop below the root came out of a split, which left out those without area.
    const bool loopsHaveArea = parent != nullptr;
    // A net that cannot be evaluated (no points) has no parameter middle: the children keep
    // empty nets, which are flat.
    if (net.isEvaluable())
        (inV ? splitNetInVAtMiddle : splitNetInUAtMiddle)(net, net0, net1);
    if (inV) {
        splitCellRectX(rect, lower, upper);
        // The cut is taken from the mapped lower half, the same value the children later get as
        // their shared border, so points on the cut compare as lying on it.
        splitRegionsAtX(tessellator.mapCellRect(lower).xmax, trimRegions, regions0, regions1, use, loopsHaveArea);
    } else {
        splitCellRectY(rect, lower, upper);
        splitRegionsAtY(tessellator.mapCellRect(lower).ymax, trimRegions, regions0, regions1, use, loopsHaveArea);
    }
    if (made[0])
        made[0]->rect = lower;
    if (made[1])
        made[1]->rect = upper;
    for (DomainTreeCell* child : made) {
        if (!child)
            continue;
        // No trim edge crosses a covered or outside cell, so both halves are in the same state and
        // need no test of their own.
        if (trimClass == kTrimClassCovered || trimClass == kTrimClassOutside)
            child->trimClass = trimClass;
        else
            child->classifyTrims();
    }
    for (DomainTreeCell* child : made)
        if (child)
            child->chooseSplitDirection();
}

namespace {

// Largest error of the middle control points of the net's rows (along v) or columns (along u)
// against the chords of their neighbours.
double netLineFlatness(const ControlNet& net, FlatnessEvaluator& measure, bool alongV) {
    // Each row or column is walked in overlapping threes: points 0 to 3 give (0, 1, 2) and (1, 2,
    // 3). The two latest points are carried over, so each is projected once. Lines of fewer than
    // three points have no middle point and give 0.
    const int lineCount = (alongV ? net.lastRow : net.lastCol) + 1;
    const int last = alongV ? net.lastCol : net.lastRow;
    double worst = 0.0;
    for (int line = 0; line < lineCount; ++line) {
        auto pointAt = [&](int k) {
            Vector out;
            projectHomogeneous(alongV ? net.rows[line][k] : net.rows[k][line], out);
            return out;
        };
        if (last < 2)
            break;
        Vector a = pointAt(0), b = pointAt(1);
        for (int j = 1; j <= last - 1; ++j) {
            const Vector d = pointAt(j + 1);
            worst = std::max(worst, measure.flatnessError(a, d, b));
            a = b;
            b = d;
        }
    }
    return worst;
}

size_t trimPointCount(const CellTrimRegionList& regions) {
    size_t count = 0;
    for (const CellTrimRegion& region : regions) {
        for (const UVLoop& loop : region.outerLoops)
            count += loop.size();
        for (const UVLoop& loop : region.innerLoops)
            count += loop.size();
    }
    return count;
}

}  // namespace

// Decides between a leaf, a split in U and a split in V. Even depths favour U and odd ones V, so
// cells stay balanced unless only the other direction still needs work. Depths 0 and 1 ignore
// flatness and split in U, then V, as long as maxDepth and the grid allow it.
void DomainTreeCell::chooseSplitDirection() {
    const DomainTessellator& t = tessellator;
    if (depth >= t.maxDepth) {
        splitDirection = kSplitLeaf;
        return;
    }
    const double thr = t.flatnessThreshold;
    double eV = 0.0, eU = 0.0;
    if (t.flatnessEvaluator) {
        eV = netLineFlatness(net, *t.flatnessEvaluator, true);
        eU = netLineFlatness(net, *t.flatnessEvaluator, false);
    }
    error = std::max(eU, eV);
    const bool sparse = trimPointCount(trimRegions) < kDenseTrimPoints;
    // The comparison is strict, so with a threshold of 0 nothing is flat and cells split down to
    // the depth limit.
    const bool flatU = eU < thr, flatV = eV < thr;
    // Many trim points keep even a flat cell splitting, which spreads them over smaller cells.
    if (sparse && depth > 1 && flatU && flatV) {
        splitDirection = kSplitLeaf;
        return;
    }
    if (depth % 2 == 0)
        splitDirection = depth != 0 && flatU && !flatV ? kSplitInV : kSplitInU;
    else
        splitDirection = depth != 1 && sparse && flatV && !flatU ? kSplitInU : kSplitInV;
    // A cell one grid unit wide in the chosen direction cannot be halved: it is a leaf.
    const int32_t extent = splitDirection == kSplitInV ? rect.x1 - rect.x0 : rect.y1 - rect.y0;
    if (extent < 2)
        splitDirection = kSplitLeaf;
}

// Sets flag when every edge of the loop lies on one of the cell's four sides, within kTrimEpsilon.
// The flag is never cleared, so a caller can pass the same one for several loops and learn whether
// one of them qualified.
void loopRunsAlongCellBorder(double x0, double y0, double x1, double y1, const UVLoop& loop, bool& flag) {
    if (loop.empty())
        return;
    const double eps = kTrimEpsilon;
    auto near = [eps](double a, double b) { return std::fabs(a - b) < eps; };
    // Starting from the last point includes the closing edge.
    UVPoint p = loop.back();
    for (const UVPoint& c : loop) {
        if (c.x > x0 + eps && c.x < x1 - eps && c.y > y0 + eps && c.y < y1 - eps)
            return;
        const bool vertical = near(p.x, c.x) && (near(p.x, x0) || near(p.x, x1));
        const bool horizontal = near(p.y, c.y) && (near(p.y, y0) || near(p.y, y1));
        // Points on the border are not enough: an edge from (0, 1) to (1, 0) in a unit cell has
        // both ends on it but cuts across the inside.
        if (!vertical && !horizontal)
            return;
        p = c;
    }
    flag = true;
}

// Compares each region with the cell and drops those that leave nothing in it. An outer loop along
// the border without holes covers the cell and settles the class at once. Otherwise the regions
// that stay make it crossed, and if none stay it is outside.
void DomainTreeCell::classifyTrims() {
    const UVDomain r = tessellator.mapCellRect(rect);
    trimClass = kTrimClassOutside;
    size_t i = 0;
    while (i < trimRegions.size()) {
        CellTrimRegion& region = trimRegions[i];
        const bool hasOuter = !region.outerLoops.empty(), hasInner = !region.innerLoops.empty();
        bool onOuter = false, onInner = false;
        for (const UVLoop& loop : region.outerLoops)
            loopRunsAlongCellBorder(r.xmin, r.ymin, r.xmax, r.ymax, loop, onOuter);
        for (const UVLoop& loop : region.innerLoops)
            loopRunsAlongCellBorder(r.xmin, r.ymin, r.xmax, r.ymax, loop, onInner);
        bool remove = false;
        if (onOuter && !hasInner) {
            trimClass = kTrimClassCovered;
            break;
        }
        if (onOuter) {
            trimClass = kTrimClassCrossed;
            // A hole that also runs along the border takes away all that the outer loop covered,
            // so the region adds nothing here.
            remove = onInner;
        } else if (hasOuter) {
            trimClass = kTrimClassCrossed;
        } else {
            remove = true;
        }
        if (!remove) {
            ++i;
            continue;
        }
        // The last region fills the gap and i stays put, so the moved one is examined next. The
        // test avoids moving an element onto itself.
        if (i + 1 != trimRegions.size())
            trimRegions[i] = std::move(trimRegions.back());
        trimRegions.pop_back();
    }
    // A region removed because of its hole has already set the crossed class, which has to be
    // undone when no other region is left.
    if (trimRegions.empty())
        trimClass = kTrimClassOutside;
}

}  // namespace QUtils
