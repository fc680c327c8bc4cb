/*
 * Samples a spherical light by direction instead of by surface point. initSample has to run first
 * for a shading point: it stores the sphere at the context's time, the cone around it and a frame
 * along the cone's axis. samplePoint then turns two random numbers into a direction in that cone
 * and finds where it meets the sphere.
 */
#include "lights/area/sphere/SphereSampler.h"

#include <algorithm>
#include <cmath>

#include "lights/area/sphere/SphereLight.h"
#include "lights/point/common/PointLightMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

SphereLight* SphereSampler::sphere() const { return static_cast<SphereLight*>(light); }

float SphereSampler::initSample(QuilContext& sc, float& scale) {
    const SphereKey key = sphere()->sphereAt(sc.motionTime);
    centre = key.centre;
    radius = key.radius;
    color = sphere()->lightColorAt(sc);
    const TracePoint toCentre = TracePoint(centre) - sc.shadePoint;
    const double l = dot(toCentre, toCentre);
    const double r2 = double(radius) * radius;
    if (l > 0.0) {
        // The tangent cone's half angle has sine radius / distance: distance 2 and radius 1 give a
        // cosine of 0.866. Inside the sphere the max makes it 0, a full hemisphere.
        cosMax = std::sqrt(std::max(0.0, l - r2) / l);
        distance = std::sqrt(l);
        w = (toCentre * (1.0 / distance)).toVector();
    } else {
        // At the centre every direction leads out: the hemisphere about the shading normal.
        cosMax = 0.0;
        distance = 0.0;
        w = sc.bumpedNormal;
    }
    directionFrame(w, s, t);
    if (!sphere()->decays())
        return 1.0f;
    const float weight = float(2.0 * (1.0 - cosMax));
    scale = weight;
    return weight;
}

bool SphereSampler::samplePoint(const QuilContext& sc, float a, float b, AreaLightSample& sample) {
    // Equal steps in the cosine cover equal solid angles, so a uniform a gives uniform directions:
    // a = 0 lies on the cone's rim, a = 1 on its axis.
    const double cosT = cosMax + (1.0 - cosMax) * a;
    const float sinT = float(std::sqrt(std::max(0.0, 1.0 - cosT * cosT)));
    const float phi = TWO_PI_F * b;
    const Vector dir = s * (sinT * std::cos(phi)) + t * (sinT * std::sin(phi)) + w * float(cosT);
    const float cosS = dot(dir, sc.geomNormal);
    if (belowSurface(sc, dir, cosS))
        return false;
    // The near intersection from the biased shading point; from inside the sphere, or for a
    // grazing miss, the centre's distance.
    const TracePoint o = TracePoint(origin) - TracePoint(centre), d(dir);
    // h is negative when the biased origin lies inside the sphere, and disc is negative when the
    // ray misses it.
    const double h = dot(o, o) - double(radius) * radius;
    const double bHalf = dot(d, o), k = dot(d, d);
    const double disc = bHalf * bHalf - h * k;
    const double along = h >= 0.0 && disc >= 1e-6 ? (-bHalf - std::sqrt(disc)) / k : distance;
    sample.vector = dir * float(along);
    sample.dir = dir;
    sample.color = color;
    sample.cosine = cosS;
    sample.density = cosMax < 0.999999 ? float(1.0 / (1.0 - cosMax)) : LIGHT_UNBOUNDED;
    sample.point = origin + sample.vector;
    // A sphere of radius 0 has no normal to give.
    sample.normal = radius > 0.0f ? (sample.point - centre) / radius : Vector();
    return true;
}

}  // namespace QUtils
