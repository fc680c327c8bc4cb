// Geometry of a light's cone for the core's culling: the planes that enclose the cone, the
// side of a plane the cone lies on, and the distances along the cone at which it can reach a
// plane's positive side.
#pragma once

#include "framework/light/LightInterfaces.h"

namespace QUtils {

struct SpotCone {
    Vector apex;
    Vector axis;   // unit
    float angle;   // full opening angle, in [0, pi]
};

// A half-space light (angle within 0.001 of pi) gets one plane through the apex across the
// axis; a narrower cone the six planes of the hexagonal pyramid around it. Appended in order.
void getConeBoundingPlanes(const SpotCone& cone, Table<LightPlane>& planes);
// +1 or -1 when the whole cone lies on that side of the plane; 0 when the apex lies on it
// (within 1e-5) or the cone crosses it.
int getConePlaneSide(const SpotCone& cone, const LightPlane& plane);
// {near, far}: no point of the cone outside this range of distances from the apex lies on the
// plane's positive side (1e18: unbounded; {0, 0}: none does).
void getConePlaneRange(const SpotCone& cone, const LightPlane& plane, float range[2]);

// The frame (e1, e2) around a unit axis a shared by the lights' cone and disc sampling.
void coneFrame(const Vector& a, Vector& e1, Vector& e2);

}  // namespace QUtils
