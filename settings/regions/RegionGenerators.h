// The six region generators, one per hand-out order; their type numbers are the values of the
// region settings' "seqtype".
#pragma once

#include "qutils/RenderRegions.h"

namespace QUtils {

// Rows from top to bottom, each row from left to right.
class TBRegsGen final : public RegsGen {
public:
    int getName(char* buffer, int size) override { return copyName("Top->Bottom", buffer, size); }
    int arrange() override;
    int getType() override { return 0; }
};

// Columns from left to right, each column from top to bottom.
class LRRegsGen final : public RegsGen {
public:
    int getName(char* buffer, int size) override { return copyName("Left->Right", buffer, size); }
    int arrange() override;
    int getType() override { return 1; }
};

// First the cells whose column + row is even, then the others, each pass row by row.
class TBCheckerRegsGen final : public RegsGen {
public:
    int getName(char* buffer, int size) override { return copyName("Checker", buffer, size); }
    int arrange() override;
    int getType() override { return 2; }
};

// A spiral from the centre cell: down, right, up, left, ...
class SpiralRegsGen final : public RegsGen {
public:
    int getName(char* buffer, int size) override { return copyName("Spiral", buffer, size); }
    int arrange() override;
    int getType() override { return 3; }
};

// Top->Bottom order regrouped by recursive halving of triangles over the image.
class TriangleRegsGen final : public RegsGen {
public:
    int getName(char* buffer, int size) override { return copyName("Triangulation", buffer, size); }
    int arrange() override;
    int getType() override { return 4; }
};

// A Hilbert curve from the top-left cell over a square twice the power of two that covers the
// grid; cells outside the grid are skipped.
class HilbertRegsGen final : public RegsGen {
public:
    int getName(char* buffer, int size) override { return copyName("Hilbert curve", buffer, size); }
    // -1 and no regions when the curve's square has more cells than an int counts.
    int arrange() override;
    int getType() override { return 5; }
};

}  // namespace QUtils
