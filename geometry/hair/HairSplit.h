// Bounds helpers of hair primitives: boxes of edges clipped at an axis-aligned plane, for the
// ray tree's split requests. An edge end on the low side of the plane grows the lower box, one
// on the high side the upper box (an end on the plane both); an edge that crosses the plane adds
// the crossing point to both.
#pragma once

#include "qutils/Boxes.h"

namespace QUtils {

// Empty moving box: no time interval, both boxes empty.
void makeEmpty(MovingBox& box);
// Widens the box's time interval to include t.
void addTime(MovingBox& box, float t);

void clipEdge(const Vector& a, const Vector& b, int axis, float x, StaticBox& lower, StaticBox& upper);
// Sets the coordinate the plane fixes once every edge is clipped.
void closeSplit(int axis, float x, StaticBox& lower, StaticBox& upper);

// A moving edge end: its point at time 0 and its velocity.
struct MovingPoint {
    Vector base, velocity;
};

// code 0-2 clips on that axis of the base points, 4-6 on axis code - 4 of the velocities. An end
// that goes to a side adds its base point to the side's position box, its velocity to the
// velocity box and t0, t1 to its time interval; a crossing at fraction h adds the interpolated
// base and velocity and the time t0 + (t1 - t0) * h to both sides.
void clipMovingEdge(const MovingPoint& a, const MovingPoint& b, int code, float x, float t0, float t1,
                    MovingBox& lower, MovingBox& upper);
void closeMovingSplit(int code, float x, MovingBox& lower, MovingBox& upper);

// The ribbon test turns a knot's side vector to face the ray, so a hit lies within the knot's
// radius of its axis point in any direction. Boxes and splits of strands and fur faces therefore
// bound the cube of that half side around each knot (not the cross-section's side samples), so
// that every hit the segment test accepts is inside.
float knotRadius(const Vector& U, const Vector& V);
// The radius of a moving knot over [t0, t1]: a norm of an affine function of time is largest at
// one end of the interval.
float movingKnotRadius(const Vector& U, const Vector& dU, const Vector& V, const Vector& dV, float t0, float t1);
void addPadded(StaticBox& box, const Vector& p, float pad);
// The pad of a fur hair's boxes and splits: its widest cross-section (the longest of its K first
// and second axes S and U), at least thicknessBase.
float hairPadding(const Vector* S, const Vector* U, int K, float thicknessBase);
// Clips the eight edges between the same corners of the cubes of half side pad around a and b.
void clipPaddedEdge(const Vector& a, const Vector& b, float pad, int axis, float x, StaticBox& lower,
                    StaticBox& upper);
void clipPaddedMovingEdge(const MovingPoint& a, const MovingPoint& b, float pad, int code, float x, float t0,
                          float t1, MovingBox& lower, MovingBox& upper);

}  // namespace QUtils
