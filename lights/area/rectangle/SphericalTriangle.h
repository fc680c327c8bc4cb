// A triangle on the unit sphere seen from a point, set up for uniform sampling by solid angle
// (Arvo's mapping): its vertices, interior angles and area (the solid angle it subtends).
#pragma once

#include "qutils/Types.h"

namespace QUtils {

struct SphericalTriangle {
    Vector a, b, c;         // unit vertices
    double cosAngle[3];     // at a, b, c
    double angle[3];
    double area = 0.0;      // solid angle
    double sinAlpha = 0.0;  // sin of the angle at a
    double sinAlphaCosC = 0.0;  // times the cosine of the edge a-b
    Vector cOrtho;          // c made orthogonal to a, unit

    // False for a degenerate triangle (an edge's great-circle normal or c's part orthogonal to
    // a shorter than 1e-6).
    bool setup(const Vector& va, const Vector& vb, const Vector& vc);
    // The direction for uniform numbers (u, v), uniform in solid angle over the triangle.
    Vector sample(float u, float v) const;
};

// The quadrilateral corners[0..3] seen from a point as two spherical triangles of the unit
// directions toward them: (d0, d1, d2) and (d0, d2, d3), or from the back side (d2, d1, d0) and
// (d3, d2, d0). False when either is degenerate.
bool setupQuadTriangles(SphericalTriangle tri[2], const Vector corners[4], const Vector& from, bool backSide);

}  // namespace QUtils
