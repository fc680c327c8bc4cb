// The adaptive subdivision of one motion sample's parameter domain: a tree of cells on a 2^20 x
// 2^20 integer grid mapped linearly onto the surface's parameter ranges. The build prepares the
// trims as clockwise loops in the root and refines best-first by flatness error; leaves are
// handed out as partitions, and each partition's triangles are made on demand, refining further
// where needed and taking in the points neighbours put on its sides (the corners of finer
// leaves, the trim points of crossed ones) so that no cracks open.
//
// The tree has no lock: a traversal creates and deletes cells, so callers that reach one
// tessellator from several threads exclude each other around emitCells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/nurbs/TrimData.h"
#include "geometry/nurbs/tessellation/DomainTreeCell.h"
#include "geometry/nurbs/trims/CellRect.h"
#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

class FlatnessEvaluator;
class TrimsFlatnessEvaluatorInterface;
class TriCallback;
class PartitionCallback;

constexpr int32_t kDomainGridSize = 1 << 20;
// The most halvings the grid allows: 20 in each direction.
constexpr int32_t kMaxSubdivDepth = 40;
// Cells one traversal may make: a bound only for settings that would never finish, such as a
// flatness limit of 0, which splits every cell down to the depth limit (2^40 leaves at 40).
// 2^17 cells hold the whole tree down to depth 16, so to that depth every surface is refined
// until flat, and deeper ones are while their refinement fits. One that does not fit is cut
// evenly and without cracks: the traversal from the root refines level by level and stops
// before the first level that does not fit (never flat, at depth 16: 2^16 leaves, 2^17
// triangles), and partitions triangulated one by one stop at that same depth. A cell of a
// bicubic surface takes about 1,060 bytes of heap (the cell 200, its 4 x 4 net of 32-byte
// points with rows and knots the rest; 32 more for each further net point), so a traversal
// holds at most about 140 MB and takes about a second of one core.
constexpr int32_t kTraversalCellBudget = 1 << 17;
// Splits of the best-first refinement; the partition-level tree has at most one leaf more.
constexpr int kRefinementSplits = 18;
// The surface's cutoff depth before a traversal from the root has found it.
constexpr int32_t kCutoffUnknown = -1;

struct GridPoint {
    int32_t x, y;
};

class DomainTessellator {
public:
    DomainTessellator();
    ~DomainTessellator();
    DomainTessellator(const DomainTessellator&) = delete;
    DomainTessellator& operator=(const DomainTessellator&) = delete;

    // The surface net; fill it before the build.
    ControlNet& rootNet() { return root.net; }
    DomainTreeCell& rootCell() { return root; }

    // Builds the partition-level tree; returns 0. maxDepth is clamped to 0 .. kMaxSubdivDepth.
    // trimsEvaluator is read only when there are trims.
    int32_t build(int32_t maxDepth, double flatnessThreshold, const TrimRegionList& trimRegions,
                  FlatnessEvaluator* flatnessEvaluator, TrimsFlatnessEvaluatorInterface* trimsEvaluator,
                  int32_t keepMadeCells);
    void prepareTrims(const TrimRegionList& trimRegions, TrimsFlatnessEvaluatorInterface* trimsEvaluator,
                      double flatnessThreshold);

    // Every cell without children, child 1's subtree before child 0's.
    void forEachLeaf(PartitionCallback& callback);
    // Deletes the cells made on demand; the tree returns to what the build made.
    void removeMadeCells();
    void setTriCallback(TriCallback* callback) { triCallback = callback; }

    // Starts a traversal: a fresh cell budget, spent breadth-first below start down to the
    // surface's cutoff depth. A traversal from the root fixes that depth; one from another cell
    // that finds it unknown first runs one from the root, whose cells it removes unless
    // keepMadeCells is set.
    void beginTraversal(DomainTreeCell& start);
    // Emits every leaf below start, refining pending cells on the way. Without keepMadeCells
    // each call is a traversal of its own; with it the caller begins one that several calls
    // share (a build leaves a fresh budget).
    void emitCells(DomainTreeCell& start);
    void emitStrips(const DomainTreeCell& leaf);
    // The trimmed area of a crossed leaf, its loops taking in the points its neighbours put on
    // its sides as the strips' chains do.
    void emitCrossedCell(DomainTreeCell& leaf);
    // Chains L (corner 0, left side, corner 1, top, corner 2) and R (corner 0, bottom, corner 3,
    // right side, corner 2), each holding the points its neighbours put on its sides.
    void buildCellChains(const DomainTreeCell& cell, UVLoop& left, UVLoop& right);
    // Appends the points inside the side from (x0, y0) to (x1, y1) where the leaves along it put
    // vertices, in order from (x0, y0): the corners of finer leaves and the trim points of
    // crossed ones. Side points: x0 = x1 or y0 = y1.
    void collectSidePoints(const CellRect& side, UVLoop& out);
    void emitTriangle(const UVPoint& a, const UVPoint& b, const UVPoint& c);

    // Parameter point (v, u) of a grid point; the parameter rectangle of a grid rectangle.
    void mapGridPoint(const GridPoint& p, double out[2]) const;
    UVDomain mapCellRect(const CellRect& rect) const;

    int32_t maxDepth = 0;
    double uStart = 0.0, uEnd = 0.0;
    double vStart = 0.0, vEnd = 0.0;
    double flatnessThreshold = 0.0;
    FlatnessEvaluator* flatnessEvaluator = nullptr;
    TriCallback* triCallback = nullptr;
    uint8_t trimmed = 0;
    int32_t keepMadeCells = 0;
    // Cells one traversal may make; a lower budget makes the cut cheap to reach.
    int32_t cellBudget = kTraversalCellBudget;

private:
    // Whether the cell has children for this traversal, making them if the budget allows; a
    // cell without is a leaf until the traversal ends.
    bool refineWithinBudget(DomainTreeCell& cell);
    // Refines level by level below start, as far as a fresh budget goes; sets depthCutoff.
    void refineLevels(DomainTreeCell& start);
    // Whether refining every pending leaf of the build down to maxDepth stays within one budget:
    // then no traversal meets the budget, and the cutoff is known without making a cell.
    bool fullRefinementFits() const;
    // Adds to sideTrimPoints the points of the crossed leaf's trim loops inside the side.
    void collectTrimPointsOnSide(const DomainTreeCell& cell, const CellRect& side);
    // Puts sideTrimPoints into out's points from index first on, in order along the side; a
    // trim point at a corner's place gives way to the corner.
    void mergeSideTrimPoints(const CellRect& side, UVLoop& out, size_t first);

    DomainTreeCell root;
    int32_t cellAllowance = kTraversalCellBudget;  // cells the traversal may still make
    int32_t depthCutoff = kMaxSubdivDepth;         // cells this deep are not split by it
    // The cutoff of every traversal: known at the build when none can meet the budget, else
    // kCutoffUnknown until a traversal from the root finds it.
    int32_t surfaceCutoff = kMaxSubdivDepth;
    std::vector<DomainTreeCell*> sideStack;  // reused by the side walk
    UVLoop sideTrimPoints;                   // reused by the side walk
    std::vector<DomainTreeCell*> levelCells, nextLevelCells;  // reused by beginTraversal
};

}  // namespace QUtils
