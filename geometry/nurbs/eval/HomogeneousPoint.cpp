/*
 * Divides homogeneous points by their weight in double precision and rounds to float only
 * afterwards; the second variant skips the division for weights 0 and 1.
 */
#include "geometry/nurbs/eval/HomogeneousPoint.h"

namespace QUtils {

void projectHomogeneous(const HomogeneousPoint& point, Vector& out) {
    out = Vector(float(point.x / point.w), float(point.y / point.w), float(point.z / point.w));
}

void projectHomogeneousIfWeighted(const HomogeneousPoint& point, Vector& out) {
    if (point.w == 0.0 || point.w == 1.0)
        out = Vector(float(point.x), float(point.y), float(point.z));
    else
        projectHomogeneous(point, out);
}

}  // namespace QUtils
