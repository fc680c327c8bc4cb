// Homogeneous (weighted) control points of the NURBS code, and their projection to 3D points.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

// (w·x, w·y, w·z, w): a position (x, y, z) with weight w, its coordinates multiplied by w.
struct HomogeneousPoint {
    double x, y, z, w;
};

// (1 − alpha)·a + alpha·b on all four coordinates: one step of de Boor's algorithm.
inline HomogeneousPoint lerp(const HomogeneousPoint& a, const HomogeneousPoint& b, double alpha) {
    const double beta = 1.0 - alpha;
    return {beta * a.x + alpha * b.x, beta * a.y + alpha * b.y, beta * a.z + alpha * b.z, beta * a.w + alpha * b.w};
}

// (x/w, y/w, z/w) rounded to floats, whatever w is (w = 0 gives non-finite coordinates).
void projectHomogeneous(const HomogeneousPoint& point, Vector& out);

// As projectHomogeneous, but a weight of exactly 0 or exactly 1 copies (x, y, z) undivided.
void projectHomogeneousIfWeighted(const HomogeneousPoint& point, Vector& out);

}  // namespace QUtils
