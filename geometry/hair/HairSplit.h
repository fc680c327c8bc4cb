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

}  // namespace QUtils
