/*
 * Samples the rectangle as seen from a shading point, by texel brightness through the importance
 * table or, without a texture, by direction over the two triangles that cover it. initSample
 * stores the intensity, colour, frame and triangles that samplePoint reads, so it must run first
 * for each point, and a result of 0 means there is nothing to sample.
 */
#include "lights/area/rectangle/RectSampler.h"

#include <algorithm>
#include <cmath>

#include "lights/area/rectangle/RectangleLight.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr float TWO_PI = 6.2831855f;
constexpr float INV_PI = 1.0f / 3.1415927f;

// g is an inverse density over directions: g = 2 pi gives 1, and a g too small to divide by gives
// 1e18.
float densityOf(double g) { return g > 1e-6 ? float(TWO_PI / g) : 1e18f; }

}  // namespace

RectangleLight* RectSampler::rect() const { return static_cast<RectangleLight*>(light); }

float RectSampler::initSample(QuilContext& sc, float& scale) {
    if (!rect()->emits())
        return 0.0f;
    const double t = sc.motionTime;
    intensity = rect()->intensityAt(t);
    color = rect()->lightColorAt(sc);
    frame = rect()->frameAt(t, facing);
    const TracePoint& c = frame.tm.offs;
    const TracePoint& x = sc.shadePoint;
    const double side = (x.x - c.x) * facing.x + (x.y - c.y) * facing.y + (x.z - c.z) * facing.z;
    const bool back = side < 0.0;
    if (back && !rect()->isDoubleSided())
        return 0.0f;
    Vector d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = normalize(frame.corners[i] - origin);
    cosMin = std::min(dot(d[0], d[2]), dot(d[1], d[3]));
    if (!setupQuadTriangles(triangles, frame.corners, origin, back))
        return 0.0f;
    const double minArea = double(1e-7f);
    if (triangles[0].area < minArea || triangles[1].area < minArea)
        return 0.0f;
    omega = triangles[0].area + triangles[1].area;
    probA = triangles[0].area / omega;
    if (!rect()->decays())
        return 1.0f;
    const float w = float(omega / PI);
    // cosMin comes from the diagonal that looks wider; one that spans 90 degrees has cosMin 0 and
    // edge 1, so scale is then at least 1.
    const float edge = 1.0f - cosMin;
    scale = std::max(w, edge * edge);
    return w;
}

bool RectSampler::sampleTexture(const QuilContext& sc, float a, float b, AreaLightSample& s) {
    float u, v;
    Color texel;
    const float r = rect()->texturePart().sample(a, b, u, v, texel);
    const TracePoint q = frame.tm.transformPoint(TracePoint((2.0 * u - 1.0) * frame.u, (2.0 * v - 1.0) * frame.v, 0.0));
    const TracePoint toLight = q - sc.shadePoint;
    const double dist = toLight.length();
    if (!(dist > 0.0))
        return false;
    s.dir = (toLight * (1.0 / dist)).toVector();
    s.cosine = dot(s.dir, sc.geomNormal);
    if (belowSurface(sc, s.dir, s.cosine))
        return false;
    const double cosLight = std::fabs(toLight.x * facing.x + toLight.y * facing.y + toLight.z * facing.z);
    // cosLight still carries a factor dist because toLight is not unit, hence the third power:
    // straight ahead at distance 2, a 1 x 1 light gives 2 / 8 = 0.25.
    double g = cosLight / (dist * dist * dist) * (2.0 * frame.u * 2.0 * frame.v);
    s.color = texel;
    if (rect()->decays())
        s.color *= float(g) * INV_PI;
    s.color *= r * intensity / weight;
    // Done only after the colour, which has already taken r as a factor of its own.
    g *= r;
    s.density = densityOf(g);
    s.point = q.toVector();
    return true;
}

bool RectSampler::sampleTriangles(const QuilContext& sc, float a, float b, AreaLightSample& s) {
    const bool first = a < probA;
    // Stretches a over the chosen triangle so that one number serves both choices: probA = 0.25
    // and a = 0.4 give 0.2.
    const double a2 = first ? a / probA : (a - probA) / (1.0 - probA);
    s.dir = triangles[first ? 0 : 1].sample(float(a2), b);
    s.cosine = dot(s.dir, sc.geomNormal);
    if (!std::isfinite(s.cosine) || belowSurface(sc, s.dir, s.cosine))
        return false;
    const float dn = dot(s.dir, facing);
    if (std::fabs(dn) < 1e-6f)
        return false;
    const TracePoint& c = frame.tm.offs;
    const double along = -((origin.x - c.x) * facing.x + (origin.y - c.y) * facing.y + (origin.z - c.z) * facing.z) /
                         double(dn);
    if (!(along > 0.0))
        return false;
    const TracePoint q = TracePoint(origin) + TracePoint(s.dir) * along;
    const TracePoint local = frame.inverse.transformPoint(q);
    // The local X and Y axes are unit, so the world half sizes are the bounds; the negated test
    // also rejects NaN.
    if (!(std::fabs(local.x) <= frame.u && std::fabs(local.y) <= frame.v))
        return false;
    s.color = color;
    s.density = omega > 1e-6 ? float(TWO_PI / omega) : 1e18f;
    s.point = q.toVector();
    return true;
}

bool RectSampler::samplePoint(const QuilContext& sc, float a, float b, AreaLightSample& s) {
    const bool sampled = rect()->lightTexture() ? sampleTexture(sc, a, b, s) : sampleTriangles(sc, a, b, s);
    if (!sampled)
        return false;
    s.vector = s.point - origin;
    s.normal = facing;
    if (rect()->usesLightNormals())
        s.color *= std::fabs(dot(s.dir, facing));
    return true;
}

}  // namespace QUtils
