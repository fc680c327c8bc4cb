// The feature-point search of the cellular texture: unit cubes holding a Poisson-distributed
// number of points (mean "density"), and the squared distances F1 <= F2 <= F3 from a point to
// its three nearest feature points.
#pragma once

#include <atomic>
#include <mutex>

#include "qutils/Types.h"

struct CellularDistances {
    double f1, f2, f3;
    int parity1;  // chess look: parity of the nearest point
};

class CellularNoise {
public:
    CellularNoise();

    // Frame begin (outside the render threads): takes the frame's values and rebuilds the
    // point-count table.
    void setup(float density, float size, float spread, bool chess);

    // Squared distances at p (divided by the cell size), scaled by 1 / spread (10 when spread is
    // not positive). Builds the table first if no frame has built it yet.
    CellularDistances search(const QUtils::Vector& p);

    // The cumulative point-count probabilities C[0..10] (C[10] = 1).
    const double* pointCountTable() const { return table; }

private:
    void buildTable();
    void ensureTable();
    int pointCount(double u) const;

    std::mutex lock;
    std::atomic<bool> built;  // the table is complete; stored with release, read with acquire
    double table[11];
    float density, size, spread;
    bool chess;
};
