// A cell of the adaptive domain tree with what the subdivision keeps of it beyond its rectangle
// and trim regions: its control net, its place in the tree, how it is classified against the
// trims, its flatness error and the direction of its next split.
#pragma once

#include <cstdint>

#include "geometry/nurbs/eval/ControlNet.h"
#include "geometry/nurbs/trims/DomainCell.h"
#include "geometry/nurbs/trims/LoopSplitting.h"

namespace QUtils {

class DomainTessellator;

enum CellTrimClass : int32_t {
    kTrimClassFresh = 0,
    kTrimClassCrossed = 1,  // trim loops run through the cell
    kTrimClassCovered = 2,  // the cell lies inside a trim region
    kTrimClassOutside = 3,  // no trim region reaches into the cell
};

enum CellSplitDirection : int32_t {
    kSplitInU = 0,  // halve y
    kSplitInV = 1,  // halve x
    kSplitLeaf = 2,
    kSplitFresh = 3,
};

// Cells with this many trim points or more are not made leaves before the depth limit.
constexpr size_t kDenseTrimPoints = 100;

class DomainTreeCell : public DomainCell {
public:
    DomainTreeCell(DomainTreeCell* parent, DomainTessellator& tessellator);
    // Deletes the children still linked, then the regions and the net.
    ~DomainTreeCell();
    DomainTreeCell(const DomainTreeCell&) = delete;
    DomainTreeCell& operator=(const DomainTreeCell&) = delete;

    // Splits a cell that is not a leaf and lacks a child; the new children get the flag.
    void ensureChildren(uint8_t madeFlag);
    // Creates the missing children: net halved at its parameter middle, rectangle at its grid
    // middle, regions split at the line between; the children are classified and given their
    // error and direction. With kHandOver (used only when both children are made) this cell's
    // loops are moved out or emptied.
    void split(SplitSource use = SplitSource::kKeep);
    // Sets error and splitDirection from the net's flatness, the trim density and the depth.
    void chooseSplitDirection();
    // Sets trimClass and drops the regions that do not reach into the cell.
    void classifyTrims();

    bool hasNoChildren() const { return !children[0] && !children[1]; }
    bool isLeaf() const { return splitDirection == kSplitLeaf; }

    uint8_t madeOnDemand = 0;  // 1: made by a traversal or side walk, removed after it
    double error = 0.0;
    int32_t depth = 0;
    DomainTessellator& tessellator;
    DomainTreeCell* children[2] = {nullptr, nullptr};  // child 0 is the lower half
    DomainTreeCell* parent = nullptr;
    ControlNet net;
    int32_t trimClass = kTrimClassFresh;
    int32_t splitDirection = kSplitFresh;
};

// Sets flag to 1 when every segment of the closed loop runs along a side line of the rectangle
// (x0, y0, x1, y1) and no point lies strictly inside it; never clears it. An empty loop leaves
// the flag untouched.
void loopRunsAlongCellBorder(double x0, double y0, double x1, double y1, const UVLoop& loop, bool& flag);

}  // namespace QUtils
