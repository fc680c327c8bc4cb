// Small formulas of the point-shaped lights that do not depend on a light's state.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

constexpr float TWO_PI_F = 6.2831855f;

// Motion-sample segment at normalised time t of n samples (n >= 2): f = (n - 1) t in single
// precision, i = floor(f) clamped to [0, n - 1]; the last sample is reached as segment
// (n - 2, n - 1) with weight 1.
void motionSegment(int n, double t, int& i, float& w);

// The frame (U, V) around a unit direction w that discs and cones are spanned by.
void directionFrame(const Vector& w, Vector& U, Vector& V);

// Point of the disc of the given radius spanned by (U, V) for uniform numbers (u, v):
// r = sqrt(u) * radius at the angle 2 pi v.
Vector discOffset(const Vector& U, const Vector& V, float radius, float u, float v);

// Uniform direction over the sphere for (u1, u2): z = 1 - 2 u1 at the angle 2 pi u2.
Vector sphereDirection(float u1, float u2);

// Photon time from a uniform number for shutter efficiency e: unchanged at e >= 0.999999;
// otherwise the tent sqrt(t / 2) or 1 - sqrt((1 - t) / 2), blended back toward t for e > 0.5.
double photonTime(double t, float e);

// Element-wise blend of two transforms.
TraceTransform blendTransforms(const TraceTransform& a, const TraceTransform& b, float w);

}  // namespace QUtils
