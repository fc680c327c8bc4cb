/*
 * Builds a tree of cells over a surface's parameter rectangle and turns its leaves into triangles.
 * build resets the root, prepares and classifies the trims, then splits the cells of largest error
 * first; forEachLeaf hands out the resulting leaves. emitCells refines below a given cell within a
 * cell budget, sending plain leaves to emitStrips and crossed ones to emitCrossedCell. Both take
 * in neighbours' vertices through collectSidePoints, which may itself refine cells elsewhere in
 * the tree. The root net must be filled before build, and a traversal's methods share
 * cellAllowance and depthCutoff.
 */
#include "geometry/nurbs/tessellation/DomainTessellator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <queue>

#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "geometry/nurbs/tessellation/PartitionCallback.h"
#include "geometry/nurbs/trims/LoopDifference.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/TrimCurveTessellation.h"

namespace QUtils {

namespace {

// A trim loop of no more doubled area than this (the float nearest 1e-12) is dropped.
const double kDegenerateLoopArea = double(1e-12f);

// Makes the loop clockwise; false when it encloses no area.
bool makeClockwise(UVLoop& loop) {
    const double area = doubledSignedArea(loop);
    if (std::fabs(area) <= kDegenerateLoopArea)
        return false;
    // A positive area means counter-clockwise with x to the right and y up: the square (0,0),
    // (1,0), (1,1), (0,1) has a doubled area of 2 and is reversed.
    if (area > 0.0)
        std::reverse(loop.begin(), loop.end());
    return true;
}

constexpr double kGridStep = 9.5367431640625e-7;  // 2^-20

enum CellSide { kLeftSide, kTopSide, kRightSide, kBottomSide, kSideCount };

// The sides of a rectangle, each from its lower to its upper end.
std::array<CellRect, kSideCount> cellSides(const CellRect& r) {
    // The order must match CellSide, which buildCellChains uses as the index.
    return {{{r.x0, r.y0, r.x0, r.y1}, {r.x0, r.y1, r.x1, r.y1}, {r.x1, r.y0, r.x1, r.y1}, {r.x0, r.y0, r.x1, r.y0}}};
}

}  // namespace

DomainTessellator::DomainTessellator() : root(nullptr, *this) {}

DomainTessellator::~DomainTessellator() = default;

// Grid x carries v and grid y carries u. With v from 2 to 4, x = 0 gives 2, x = 2^19 gives 3 and x
// = 2^20 gives 4. Cells that share a grid corner get the same doubles for it, so their vertices
// match exactly.
void DomainTessellator::mapGridPoint(const GridPoint& p, double out[2]) const {
    out[0] = vStart + double(p.x) * kGridStep * (vEnd - vStart);
    out[1] = uStart + double(p.y) * kGridStep * (uEnd - uStart);
}

// Also takes a rectangle without width or height, such as a cell side; its two bounds in that
// direction are then equal.
UVDomain DomainTessellator::mapCellRect(const CellRect& rect) const {
    double lower[2], upper[2];
    mapGridPoint({rect.x0, rect.y0}, lower);
    mapGridPoint({rect.x1, rect.y1}, upper);
    return {lower[0], lower[1], upper[0], upper[1]};
}

int32_t DomainTessellator::build(int32_t depthLimit, double threshold, const TrimRegionList& trimRegions,
                                 FlatnessEvaluator* measure, TrimsFlatnessEvaluatorInterface* trimsEvaluator,
                                 int32_t keepMade) {
    triCallback = nullptr;
    root.net.getDomain(vStart, vEnd, uStart, uEnd);
    // A limit of 50 becomes 40 and one of -3 becomes 0, which makes the root a leaf.
    maxDepth = std::min(std::max(depthLimit, 0), kMaxSubdivDepth);
    flatnessThreshold = threshold;
    flatnessEvaluator = measure;
    keepMadeCells = keepMade;
    // A rebuild starts again from the bare root.
    for (DomainTreeCell*& child : root.children) {
        delete child;
        child = nullptr;
    }
    root.trimRegions.clear();
    root.trimClass = kTrimClassFresh;
    root.splitDirection = kSplitFresh;
    root.error = 0.0;
    cellAllowance = cellBudget;
    depthCutoff = kMaxSubdivDepth;

    // The order matters: preparing the trims needs the domain read above, classifying can drop
    // regions, and the split choice counts the trim points of those that remain.
    prepareTrims(trimRegions, trimsEvaluator, threshold);
    root.classifyTrims();
    root.chooseSplitDirection();

    // Equal errors (every cell of a flat patch has 0) go in the order the cells entered the heap,
    // not by address, so that every build of a surface makes the same tree.
    struct Entry {
        double error;
        int order;
        DomainTreeCell* cell;
        // The queue pops its greatest entry, so a larger error counts as greater and, between
        // equal errors, the smaller order does: of two cells with error 0 pushed third and fifth,
        // the third comes out first.
        bool operator<(const Entry& other) const {
            return error != other.error ? error < other.error : order > other.order;
        }
    };
    std::priority_queue<Entry> heap;
    int pushed = 0;
    const auto push = [&](DomainTreeCell* cell) { heap.push({boundedFlatnessError(cell->error), pushed++, cell}); };
    push(&root);
    int splits = 0;
    while (!heap.empty()) {
        DomainTreeCell* cell = heap.top().cell;
        heap.pop();
        // Once the splits are used up the loop only drains the heap; the cells left in it stay as
        // pending leaves for later traversals.
        if (cell->isLeaf() || splits == kRefinementSplits)
            continue;
        // Flag 0 makes these children part of the lasting tree, which removeMadeCells leaves
        // alone.
        cell->ensureChildren(0);
        push(cell->children[0]);
        push(cell->children[1]);
        ++splits;
    }
    surfaceCutoff = fullRefinementFits() ? kMaxSubdivDepth : kCutoffUnknown;
    return 0;
}

// Adds up the worst case, in which every pending cell splits down to maxDepth; flat cells will
// stop sooner, so a false result does not mean that the budget will run out.
bool DomainTessellator::fullRefinementFits() const {
    int64_t cells = 0;
    std::vector<const DomainTreeCell*> stack{&root};
    while (!stack.empty()) {
        const DomainTreeCell* cell = stack.back();
        stack.pop_back();
        if (!cell->hasNoChildren()) {
            for (const DomainTreeCell* child : cell->children)
                if (child)
                    stack.push_back(child);
            continue;
        }
        if (cell->isLeaf())
            continue;
        // A full subtree down to maxDepth: at most 40 levels, well within 64 bits.
        const int32_t levels = std::max(maxDepth - cell->depth, 0);
        // The levels below a cell hold 2 + 4 + ... + 2^levels cells: with 3 levels left that is 2
        // + 4 + 8 = 14, or 2^4 - 2.
        cells += (int64_t(2) << levels) - 2;
        if (cells > cellBudget)
            return false;
    }
    return true;
}

void DomainTessellator::prepareTrims(const TrimRegionList& trimRegions, TrimsFlatnessEvaluatorInterface* trimsEvaluator,
                                     double threshold) {
    // Set from the input list, before any loop is made. When the regions yield no usable loop, the
    // root is classified as outside and nothing is emitted, instead of the whole surface being
    // drawn as untrimmed.
    trimmed = trimRegions.empty() ? 0 : 1;
    if (trimRegions.empty() || !trimsEvaluator)
        return;
    const UVDomain domain{vStart, uStart, vEnd, uEnd};
    root.setTrimRegionCount(trimRegions.size());
    UVLoop loop;
    for (size_t r = 0; r < trimRegions.size(); ++r) {
        const TrimRegionData& region = trimRegions[r];
        tessellateOuterLoop(region.outerCurves, domain, *trimsEvaluator, threshold, loop);
        // Without an outer loop the region's holes have nothing to cut, so they are skipped too;
        // classifyTrims removes regions that have no outer loop.
        if (!makeClockwise(loop))
            continue;
        root.addOuterTrimLoop(r, loop, domain);
        for (size_t b = 0; b < region.innerLoops.size(); ++b) {
            tessellateInnerLoop(region, b, *trimsEvaluator, threshold, loop);
            if (makeClockwise(loop))
                root.addInnerTrimLoop(r, loop, domain);
        }
    }
}

void DomainTessellator::forEachLeaf(PartitionCallback& callback) {
    std::vector<DomainTreeCell*> stack{&root};
    while (!stack.empty()) {
        DomainTreeCell* cell = stack.back();
        stack.pop_back();
        if (!cell->hasNoChildren()) {
            for (DomainTreeCell* child : cell->children)
                if (child)
                    stack.push_back(child);
            continue;
        }
        callback.handlePartition(*cell);
        // Clearing after each callback keeps the refinement of one partition from piling up on
        // that of the next.
        if (keepMadeCells == 0)
            removeMadeCells();
    }
}

// Walks the whole tree with its own stack. A made cell has had its made children detached by the
// time it is deleted; otherwise its destructor would delete them and the stack would still hold
// their addresses.
void DomainTessellator::removeMadeCells() {
    std::vector<DomainTreeCell*> stack{&root};
    while (!stack.empty()) {
        DomainTreeCell* cell = stack.back();
        stack.pop_back();
        for (DomainTreeCell*& child : cell->children) {
            if (!child)
                continue;
            stack.push_back(child);
            if (child->madeOnDemand)
                child = nullptr;  // detached here, deleted when taken off the stack
        }
        if (cell->madeOnDemand)
            delete cell;
    }
}

// Finding the cutoff from the root first makes all partitions stop at one depth, so the sides they
// share get the same vertices. The root pass stores surfaceCutoff, so it runs at most once per
// build; the second refineLevels call then starts with a full budget again.
void DomainTessellator::beginTraversal(DomainTreeCell& start) {
    if (surfaceCutoff == kCutoffUnknown && &start != &root) {
        refineLevels(root);
        if (keepMadeCells == 0)
            removeMadeCells();
    }
    refineLevels(start);
}

void DomainTessellator::refineLevels(DomainTreeCell& start) {
    cellAllowance = cellBudget;
    depthCutoff = surfaceCutoff == kCutoffUnknown ? kMaxSubdivDepth : surfaceCutoff;
    levelCells.assign(1, &start);
    while (!levelCells.empty()) {
        int32_t wanted = 0;
        for (const DomainTreeCell* cell : levelCells)
            if (!cell->isLeaf() && !(cell->children[0] && cell->children[1]))
                wanted += 2;
        // The level is priced as a whole before any of it is split, so it is refined either
        // completely or not at all. With 131072 cells allowed, 70000 pending cells would want
        // 140000, and the cutoff becomes their depth.
        if (wanted > cellAllowance) {
            depthCutoff = levelCells.front()->depth;  // the cells of a level share their depth
            break;
        }
        nextLevelCells.clear();
        for (DomainTreeCell* cell : levelCells)
            if (refineWithinBudget(*cell))
                nextLevelCells.insert(nextLevelCells.end(), cell->children, cell->children + 2);
        levelCells.swap(nextLevelCells);
    }
    // Only a pass over the whole surface may fix the shared cutoff; a pass below another cell has
    // seen just its own part.
    if (&start == &root)
        surfaceCutoff = depthCutoff;
}

// Existing children are used at no cost and even below the cutoff, because the build may have
// split deeper there. Only a missing pair is checked against the depth and the allowance, and it
// costs 2.
bool DomainTessellator::refineWithinBudget(DomainTreeCell& cell) {
    if (cell.isLeaf())
        return false;
    if (cell.children[0] && cell.children[1])
        return true;
    if (cell.depth >= depthCutoff || cellAllowance < 2)
        return false;
    cellAllowance -= 2;
    cell.ensureChildren(1);
    return true;
}

// Walks depth first over the cells that beginTraversal has made. Without keepMadeCells they are
// removed at the end, so pointers to cells below a partition do not outlive the call.
void DomainTessellator::emitCells(DomainTreeCell& start) {
    if (keepMadeCells == 0)
        beginTraversal(start);
    std::vector<DomainTreeCell*> stack{&start};
    while (!stack.empty()) {
        DomainTreeCell* cell = stack.back();
        stack.pop_back();
        if (refineWithinBudget(*cell)) {
            stack.push_back(cell->children[0]);
            stack.push_back(cell->children[1]);
            continue;
        }
        // A leaf classified as outside matches neither branch and gives no triangles.
        if (!trimmed || cell->trimClass == kTrimClassCovered)
            emitStrips(*cell);
        else if (cell->trimClass == kTrimClassCrossed)
            emitCrossedCell(*cell);
    }
    if (keepMadeCells == 0)
        removeMadeCells();
}

// Descends from the root through the cells that touch the side, from both sides of it. Entries of
// out before first belong to sides collected earlier and are left as they are.
void DomainTessellator::collectSidePoints(const CellRect& side, UVLoop& out) {
    const size_t first = out.size();
    sideTrimPoints.clear();
    sideStack.clear();
    sideStack.push_back(&root);
    while (!sideStack.empty()) {
        DomainTreeCell* cell = sideStack.back();
        sideStack.pop_back();
        const CellRect& r = cell->rect;
        const int32_t dx = std::min(side.x1, r.x1) - std::max(side.x0, r.x0);
        const int32_t dy = std::min(side.y1, r.y1) - std::max(side.y0, r.y0);
        // Zero overlap in one direction means the cell lies along the side and is wanted; zero in
        // both means it touches only an end point, and a negative overlap means it is apart.
        if (dx < 0 || dy < 0 || (dx == 0 && dy == 0))
            continue;
        if (refineWithinBudget(*cell)) {
            // Child 0 is the lower half, so it goes on last and comes off first; this gives the
            // corners in rising order along the side.
            sideStack.push_back(cell->children[1]);
            sideStack.push_back(cell->children[0]);
            continue;
        }
        if (trimmed && cell->trimClass == kTrimClassCrossed)
            collectTrimPointsOnSide(*cell, side);
        double corner[2];
        if (side.x0 == side.x1) {
            // Each leaf offers only its lower corner, as its upper one is the next leaf's lower.
            // For a side from 0 to 8 beside leaves starting at 0, 4 and 6, the points 4 and 6 are
            // added; the ends are left to the caller.
            if (!(side.y0 < r.y0 && r.y0 < side.y1))
                continue;
            mapGridPoint({side.x0, r.y0}, corner);
        } else {
            if (!(side.x0 < r.x0 && r.x0 < side.x1))
                continue;
            mapGridPoint({r.x0, side.y0}, corner);
        }
        out.push_back({corner[0], corner[1]});
    }
    if (!sideTrimPoints.empty())
        mergeSideTrimPoints(side, out, first);
}

// Takes points within kTrimEpsilon of the side's line, but not those that close to its ends, where
// the cell corners already stand.
void DomainTessellator::collectTrimPointsOnSide(const DomainTreeCell& cell, const CellRect& side) {
    const UVDomain line = mapCellRect(side);
    // across(p) and along(p): the point's offset from the side's line and its place along it.
    auto collectBy = [&](auto across, auto along, double lower, double upper) {
        auto collect = [&](const UVLoopList& loops) {
            for (const UVLoop& loop : loops)
                for (const UVPoint& p : loop)
                    if (-kTrimEpsilon < across(p) && across(p) < kTrimEpsilon && lower + kTrimEpsilon < along(p) &&
                        along(p) < upper - kTrimEpsilon)
                        sideTrimPoints.push_back(p);
        };
        for (const CellTrimRegion& region : cell.trimRegions) {
            collect(region.outerLoops);
            collect(region.innerLoops);
        }
    };
    // The side's direction is chosen once, not at every point.
    if (side.x0 == side.x1)
        collectBy([&](const UVPoint& p) { return p.x - line.xmin; }, [](const UVPoint& p) { return p.y; }, line.ymin,
                  line.ymax);
    else
        collectBy([&](const UVPoint& p) { return p.y - line.ymin; }, [](const UVPoint& p) { return p.x; }, line.xmin,
                  line.xmax);
}

void DomainTessellator::mergeSideTrimPoints(const CellRect& side, UVLoop& out, size_t first) {
    double start[2];
    mapGridPoint({side.x0, side.y0}, start);
    const bool vertical = side.x0 == side.x1;
    auto along = [&](const UVPoint& p) { return vertical ? std::fabs(p.y - start[1]) : std::fabs(p.x - start[0]); };
    auto nearer = [&](const UVPoint& a, const UVPoint& b) { return along(a) < along(b); };
    // Corners first where a trim point coincides with one, so that the stable sort keeps them.
    out.insert(out.end(), sideTrimPoints.begin(), sideTrimPoints.end());
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), nearer);
    // unique compares neighbours only, so it relies on the sort. It also merges a trim point that
    // the crossed leaves on both sides of the line have each supplied.
    const auto kept = std::unique(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), pointsCoincide);
    out.erase(kept, out.end());
}

// Both chains run from corner 0 to corner 2, and since each side is listed from its lower end, its
// points can be appended without reversing. Each chain has at least the three corners, which
// emitStrips relies on.
void DomainTessellator::buildCellChains(const DomainTreeCell& cell, UVLoop& left, UVLoop& right) {
    const CellRect& r = cell.rect;
    const std::array<CellRect, kSideCount> sides = cellSides(r);
    auto corner = [this](int32_t x, int32_t y) {
        double p[2];
        mapGridPoint({x, y}, p);
        return UVPoint{p[0], p[1]};
    };
    const UVPoint corner0 = corner(r.x0, r.y0), corner1 = corner(r.x0, r.y1), corner2 = corner(r.x1, r.y1),
                  corner3 = corner(r.x1, r.y0);
    left.assign(1, corner0);
    collectSidePoints(sides[kLeftSide], left);
    left.push_back(corner1);
    collectSidePoints(sides[kTopSide], left);
    left.push_back(corner2);
    right.assign(1, corner0);
    collectSidePoints(sides[kBottomSide], right);
    right.push_back(corner3);
    collectSidePoints(sides[kRightSide], right);
    right.push_back(corner2);
}

void DomainTessellator::emitCrossedCell(DomainTreeCell& leaf) {
    // Leaving here also avoids the side walks, which could make cells for nothing.
    if (!triCallback)
        return;
    UVLoop sidePoints;
    for (const CellRect& side : cellSides(leaf.rect))
        collectSidePoints(side, sidePoints);
    triangulateCrossedCell(leaf, *triCallback, sidePoints);
}

// Fills the area between the two chains, which share their first and last points, with nl + nr - 4
// triangles of one winding. A cell without side points has chains of 3 and gives 2 triangles:
// corners 1, 0, 3 and corners 3, 2, 1.
void DomainTessellator::emitStrips(const DomainTreeCell& leaf) {
    UVLoop l, r;
    buildCellChains(leaf, l, r);
    const size_t nl = l.size(), nr = r.size();
    emitTriangle(l[1], l[0], r[1]);
    size_t k = 1;
    // Steps up both chains together, two triangles a step. The lengths are at least 3, so the
    // unsigned subtraction cannot wrap, and k ends at the shorter length minus 2.
    while (k + 1 <= std::min(nl, nr) - 2) {
        emitTriangle(l[k + 1], l[k], r[k + 1]);
        emitTriangle(l[k], r[k], r[k + 1]);
        ++k;
    }
    // The shorter chain is now at its last point before corner 2, and the rest of the longer one
    // is fanned from there. With nl = 5 and nr = 3 the fan adds 3 triangles to the first one, 4 in
    // all.
    if (nl - 2 == k) {
        for (; k + 1 < nr; ++k)
            emitTriangle(r[k], r[k + 1], l[nl - 2]);
    } else {
        for (; k + 1 < nl; ++k)
            emitTriangle(l[k + 1], l[k], r[nr - 2]);
    }
}

void DomainTessellator::emitTriangle(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    // Without a callback the triangles are dropped, though the traversal still refines cells.
    if (triCallback)
        triCallback->addTriangle(&a.x, &b.x, &c.x);
}

}  // namespace QUtils
