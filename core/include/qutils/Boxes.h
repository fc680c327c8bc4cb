// Axis-aligned boxes of geometry: a still box and a box that moves linearly over a motion
// segment. Header-only; the bounds of on-demand primitives and meshes are given in these.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

// Minimum x, y, z then maximum x, y, z. The empty box has minimum 1e20 and maximum -1e20 on
// every axis, so that adding any point makes it that point.
struct StaticBox {
    Vector pmin, pmax;

    StaticBox() { makeEmpty(); }
    StaticBox(const Vector& lo, const Vector& hi) : pmin(lo), pmax(hi) {}

    void makeEmpty() {
        pmin = Vector(1e20f, 1e20f, 1e20f);
        pmax = Vector(-1e20f, -1e20f, -1e20f);
    }
    // Empty on some axis (minimum above maximum).
    bool isEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }
    void add(const Vector& p) {
        for (int i = 0; i < 3; ++i) {
            if (p[i] < pmin[i]) pmin[i] = p[i];
            if (p[i] > pmax[i]) pmax[i] = p[i];
        }
    }
    // Squared distance from p to the box: 0 inside, else the sum over the axes of the squared
    // distance to the nearer face where p lies outside it.
    float distance2(const Vector& p) const {
        float d2 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float d = p[i] < pmin[i] ? pmin[i] - p[i] : (p[i] > pmax[i] ? p[i] - pmax[i] : 0.0f);
            d2 += d * d;
        }
        return d2;
    }
};

// Bounds at time t (t0 <= t <= t1) are the position box plus t times the velocity box; the
// position box holds the tracked points extrapolated back to time 0.
struct MovingBox {
    float t0 = 0.0f, t1 = 0.0f;
    StaticBox position;
    StaticBox velocity;
};

}  // namespace QUtils
