/*
 * Cuts bounding boxes of hair in two at a plane across one axis, for still and for moving
 * segments. The clip functions add the parts of an edge on each side to a lower and an upper box,
 * which have to start out empty, and the close functions then put the shared face exactly on the
 * plane. Thickness comes in as a padding radius: the padded variants clip the eight edges that
 * join matching corners of a cube around each end.
 */
#include "geometry/hair/HairSplit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "geometry/hair/HairRibbon.h"

namespace QUtils {

// An inverted interval, so that the first addTime sets both t0 and t1.
void makeEmpty(MovingBox& box) {
    box.t0 = 1e20f;
    box.t1 = -1e20f;
    box.position.makeEmpty();
    box.velocity.makeEmpty();
}

void addTime(MovingBox& box, float t) {
    if (t < box.t0) box.t0 = t;
    if (t > box.t1) box.t1 = t;
}

void clipEdge(const Vector& a, const Vector& b, int axis, float x, StaticBox& lower, StaticBox& upper) {
    const float da = a[axis] - x, db = b[axis] - x;
    if (da <= 0.0f) lower.add(a);
    if (da >= 0.0f) upper.add(a);
    if (db <= 0.0f) lower.add(b);
    if (db >= 0.0f) upper.add(b);
    // Ends on the plane went to both boxes above, so only a true crossing is left. With a at 1, b
    // at 5 and x = 2, da = -1 and db = 3, the factor is -1/4 and the crossing lies at 1 + 4/4 = 2.
    if (da * db < 0.0f) {
        const Vector crossing = a - (b - a) * (da / (db - da));
        lower.add(crossing);
        upper.add(crossing);
    }
}

// Comes after the last clip: a computed crossing may round to just beside x, and adding it later
// could push the face off the plane again.
void closeSplit(int axis, float x, StaticBox& lower, StaticBox& upper) {
    lower.pmax[axis] = x;
    upper.pmin[axis] = x;
}

namespace {

void addEnd(const MovingPoint& p, float t0, float t1, MovingBox& box) {
    box.position.add(p.base);
    box.velocity.add(p.velocity);
    addTime(box, t0);
    addTime(box, t1);
}

}  // namespace

void clipMovingEdge(const MovingPoint& a, const MovingPoint& b, int code, float x, float t0, float t1,
                    MovingBox& lower, MovingBox& upper) {
    // Codes from 4 up split the velocity bounds: 5 is axis 1 of the velocity, 1 is axis 1 of the
    // base position.
    const bool onVelocity = code >= 4;
    const int axis = onVelocity ? code - 4 : code;
    const float da = (onVelocity ? a.velocity : a.base)[axis] - x;
    const float db = (onVelocity ? b.velocity : b.base)[axis] - x;
    if (da <= 0.0f) addEnd(a, t0, t1, lower);
    if (da >= 0.0f) addEnd(a, t0, t1, upper);
    if (db <= 0.0f) addEnd(b, t0, t1, lower);
    if (db >= 0.0f) addEnd(b, t0, t1, upper);
    if (da * db < 0.0f) {
        const float h = -da / (db - da);
        const Vector base = a.base + (b.base - a.base) * h;
        const Vector velocity = a.velocity + (b.velocity - a.velocity) * h;
        const float t = t0 + (t1 - t0) * h;
        for (MovingBox* box : {&lower, &upper}) {
            box->position.add(base);
            box->velocity.add(velocity);
            addTime(*box, t);
        }
    }
}

void closeMovingSplit(int code, float x, MovingBox& lower, MovingBox& upper) {
    if (code >= 4)
        closeSplit(code - 4, x, lower.velocity, upper.velocity);
    else
        closeSplit(code, x, lower.position, upper.position);
}

namespace {

Vector cubeCorner(int c, float pad) {
    return Vector(c & 1 ? pad : -pad, c & 2 ? pad : -pad, c & 4 ? pad : -pad);
}

}  // namespace

float knotRadius(const Vector& U, const Vector& V) { return std::sqrt(ribbon::radiusSqr(U, V)); }

float movingKnotRadius(const Vector& U, const Vector& dU, const Vector& V, const Vector& dV, float t0, float t1) {
    // The radius is the length of a linear function of time, hence convex, so its maximum over the
    // interval is at one of the ends.
    return std::max(knotRadius(U + dU * t0, V + dV * t0), knotRadius(U + dU * t1, V + dV * t1));
}

void addPadded(StaticBox& box, const Vector& p, float pad) {
    box.add(p - Vector(pad, pad, pad));
    box.add(p + Vector(pad, pad, pad));
}

float hairPadding(const Vector* S, const Vector* U, int K, float thicknessBase) {
    float pad = thicknessBase;
    for (int k = 0; k < K; ++k) {
        const float s = S[k].length(), u = U[k].length();
        if (s > pad) pad = s;
        if (u > pad) pad = u;
    }
    return pad;
}

void clipPaddedEdge(const Vector& a, const Vector& b, float pad, int axis, float x, StaticBox& lower,
                    StaticBox& upper) {
    // The cubes' own edges need no clipping: they run along the axes, so a crossing there shares
    // its other two coordinates with a corner already in each box.
    for (int c = 0; c < 8; ++c) {
        const Vector offset = cubeCorner(c, pad);
        clipEdge(a + offset, b + offset, axis, x, lower, upper);
    }
}

void clipPaddedMovingEdge(const MovingPoint& a, const MovingPoint& b, float pad, int code, float x, float t0,
                          float t1, MovingBox& lower, MovingBox& upper) {
    for (int c = 0; c < 8; ++c) {
        const Vector offset = cubeCorner(c, pad);
        // The offset moves the base only, so pad has to cover the radius over all of [t0, t1].
        clipMovingEdge({a.base + offset, a.velocity}, {b.base + offset, b.velocity}, code, x, t0, t1, lower, upper);
    }
}

}  // namespace QUtils
