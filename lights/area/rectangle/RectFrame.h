// The rectangle light's placement at one time: half sizes, corners, the transform with unit X
// and Y columns and its inverse; tabulated per motion sample and blended between them.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

struct RectFrame {
    float u = 0.0f, v = 0.0f;  // world half width and height
    Vector corners[4];         // P0 = c - U X - V Y, P1 = c + U X - V Y, P2 = c + U X + V Y, P3 = c - U X + V Y
    TraceTransform tm;         // unit X and Y columns, Z as given, the light's position
    TraceTransform inverse;

    // Normalises tm's X and Y columns, scales the half sizes by their lengths, and fills the
    // corners and the inverse.
    void setup(const TraceTransform& transform, float halfU, float halfV);
    // The light's facing direction: the negated Z column, unit unless it is shorter than 1e-6.
    Vector normal() const;
    // (u, v) in [0, 1]^2 of a world point of the rectangle's plane.
    void toUV(const TracePoint& q, float& s, float& t) const;
    // Component-wise blend a (1 - w) + b w.
    static RectFrame blend(const RectFrame& a, const RectFrame& b, float w);
};

}  // namespace QUtils
