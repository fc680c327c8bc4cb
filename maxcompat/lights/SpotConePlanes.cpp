/*
 * Places a cone of light relative to planes. The side and range queries start from the apex's
 * signed distance to the plane, then compare the angle between axis and normal, widened or
 * narrowed by the half-angle, with a quarter turn. Axis and plane normals must be unit vectors,
 * because their dot products are read as cosines.
 */
#include "maxcompat/lights/SpotConePlanes.h"

#include <cmath>

#include "maxcompat/lights/MaxLightMath.h"

namespace QUtils {

namespace {

constexpr float HALF_PI_F = 1.5707964f;
constexpr double HALF_PI = 1.5707963267948966;
using maxlights::PI_F;
constexpr float APEX_ON_PLANE = 1e-5f;

// Dot products of unit vectors can round past +-1, where acos has no value.
float clampedAcos(float c) { return std::acos(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c)); }
double clampedAcos(double c) { return std::acos(c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c)); }

double dotD(const Vector& a, const Vector& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

float signedDistance(const LightPlane& plane, const Vector& p) { return dot(plane.normal, p) + plane.offset; }

// The plane through p with normal n, turned so that `inside` lies on its positive side.
LightPlane planeFacing(const Vector& n, const Vector& p, const Vector& inside) {
    LightPlane plane{n, -dot(n, p)};
    if (signedDistance(plane, inside) < 0.0f) {
        // Negating normal and offset together keeps the same plane and swaps its sides.
        plane.normal = -plane.normal;
        plane.offset = -plane.offset;
    }
    return plane;
}

}  // namespace

void coneFrame(const Vector& a, Vector& e1, Vector& e2) {
    e1 = cross(a, Vector(0.643782f, 0.98432f, 0.324632f));
    // An axis nearly parallel to the first helper vector leaves a cross product too short to
    // normalize, so a second direction is used.
    if (e1.lengthSqr() < 1e-12f)
        e1 = cross(a, Vector(0.432902f, 0.43223f, 0.908953f));
    e1 = normalize(e1);
    e2 = normalize(cross(a, e1));
}

void getConeBoundingPlanes(const SpotCone& cone, Table<LightPlane>& planes) {
    const Vector& A = cone.apex;
    const Vector& a = cone.axis;
    Vector e1, e2;
    coneFrame(a, e1, e2);
    // The tangent below grows without bound as the half-angle nears a quarter turn, so a
    // half-space is handled apart.
    if (std::fabs(cone.angle - PI_F) < 0.001f) {
        planes.append(planeFacing(normalize(cross(e1, e2)), A, A + a));
        return;
    }
    // The hexagon around the cone's unit-distance circle: its corners lie at the circumradius.
    const float h = cone.angle * 0.5f;
    // The circle touches the middle of each edge. For a right-angled cone tan(h) is 1 and R is 1 /
    // cos(30 degrees), about 1.155.
    const float R = std::tan(h) / std::cos(PI_F / 6.0f);
    const Vector C = A + a;
    Vector corners[7];
    // The seventh corner repeats the first, so the edge loop needs no wrap-around.
    for (int k = 0; k <= 6; ++k) {
        const float phi = float(k) * (PI_F / 3.0f);
        corners[k] = C + (e1 * std::cos(phi) + e2 * std::sin(phi)) * R;
    }
    for (int k = 0; k < 6; ++k)
        planes.append(planeFacing(normalize(cross(corners[k] - A, corners[k + 1] - A)), A, C));
}

int getConePlaneSide(const SpotCone& cone, const LightPlane& plane) {
    const float s = signedDistance(plane, cone.apex);
    if (std::fabs(s) < APEX_ON_PLANE)
        return 0;
    const float h = cone.angle * 0.5f;
    const float c = dot(cone.axis, plane.normal);
    // h + acos(c) is the angle from the normal to the cone's farthest ray. Up to a quarter turn,
    // no ray approaches the plane: with h = 0.5 and the axis along the normal, 0.5 <= 1.57 gives
    // 1.
    if (s > 0.0f)
        return h + clampedAcos(c) <= HALF_PI_F ? 1 : 0;
    return h + clampedAcos(-c) <= HALF_PI_F ? -1 : 0;
}

void getConePlaneRange(const SpotCone& cone, const LightPlane& plane, float range[2]) {
    const float s = signedDistance(plane, cone.apex);
    range[0] = 0.0f;
    range[1] = LIGHT_UNBOUNDED;
    if (std::fabs(s) < APEX_ON_PLANE)
        return;
    const double h = double(cone.angle) * 0.5;
    const double c = dotD(cone.axis, plane.normal);
    if (s > 0.0f) {
        // beta belongs to the ray that takes longest to reach the plane. At a quarter turn or more
        // that ray never arrives, and the far end stays unbounded.
        const double beta = clampedAcos(-c) + h;
        if (beta < HALF_PI)
            range[1] = float(double(s) / std::cos(beta));
        return;
    }
    const double beta = clampedAcos(c) - h;
    if (beta < HALF_PI) {
        range[0] = float(-double(s) / std::cos(beta));
    } else {
        // Even the ray turned most toward the plane does not approach it, so the range collapses
        // to {0, 0}.
        range[1] = 0.0f;
    }
}

}  // namespace QUtils
