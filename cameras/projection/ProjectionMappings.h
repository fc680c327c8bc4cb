// The projections of the projection UVW generator that map a local point on its own: planar,
// spherical, cylindrical, ball, cubic and triplanar. Each gives the uvw of the point and the
// exact derivative matrix J (column k: the derivative of (u, v, w) along local axis k).
//
// Where a formula has no value (the point at the origin, a pole, the axis of the ball, a cube
// face through the origin) the uvw takes the formula's limit or its centre and the derivatives
// that do not exist are 0, so no NaN or infinity reaches a texture.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

enum ProjectionType {
    PROJECTION_NONE = 0,
    PROJECTION_PLANAR = 1,
    PROJECTION_SPHERICAL = 2,
    PROJECTION_CYLINDRICAL = 3,
    PROJECTION_BALL = 4,
    PROJECTION_CUBIC = 5,
    PROJECTION_TRIPLANAR = 6,
    PROJECTION_PERSPECTIVE = 8
};

struct LocalProjection {
    Vector uvw;
    Matrix deriv;  // zero unless the projection sets it
    LocalProjection() { deriv.makeZero(); }
};

// Angles narrower than 1e-6 in size are widened to 1e-6 with their sign; NaN takes the default.
struct ProjectionAngles {
    float u = 3.1415927f;  // "u_angle"
    float v = 1.5707964f;  // "v_angle"
};

// The projection of type (1 to 6) at local point p; axisNormal chooses the triplanar axis (the
// hit normal through the projection matrix). Any other type leaves uvw and J zero.
LocalProjection projectLocalPoint(int type, const Vector& p, const Vector& axisNormal, const ProjectionAngles& angles);

}  // namespace QUtils
