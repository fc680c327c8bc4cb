// Shared pieces of the sphere-light tests: the light loaded from its library, the sampler and
// photon drivers of the area lights, a chi-square sum, and an independent ray-sphere solution.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lights/area/common/PhotoAreaLight.h"
#include "lights/area/tests/ConcreteAreaLightSupport.h"
#include "lights/point/tests/PointLightTestSupport.h"

namespace spheretest {

using namespace QUtils;
using areatest::PhotonContext;
using areatest::SamplerDriver;
using pointlighttest::LoadedLight;

constexpr double PI = 3.14159265358979323846;

// The sphere light of the built library; by default a unit sphere at the origin, without
// cut-off.
struct SphereScene : LoadedLight {
    SphereScene() : LoadedLight("LightSphere", "LightSphere") {}
    PhotoAreaLight* area() { return static_cast<PhotoAreaLight*>(plugin); }
    void sphere(const Vector& centre, float radius) {
        place(Matrix(1.0f), centre);
        set("radius", ParamItem::fromFloat(radius));
    }
    QuilContext at(const Vector& p, const Vector& n) {
        QuilContext sc = facing(TracePoint(p), n);
        sc.renderer = &host.getRenderer();
        return sc;
    }
    QuilRenderer* renderer() { return &host.getRenderer(); }
};

// Sum over the cells of (count - expected)^2 / expected, every cell expecting the same count.
inline double chiSquare(const std::vector<int>& counts, int total) {
    const double expected = double(total) / double(counts.size());
    double sum = 0.0;
    for (const int c : counts)
        sum += (c - expected) * (c - expected) / expected;
    return sum;
}

// The near hit of the ray p + s dir on the sphere (c, r), by the closest approach to the
// centre: s = (c - p).dir - sqrt(r^2 - (squared distance of the centre from the ray)).
inline double nearHit(const TracePoint& p, const TracePoint& dir, const TracePoint& c, double r) {
    const TracePoint u = dir * (1.0 / dir.length());
    const double along = dot(c - p, u);
    const TracePoint closest = p + u * along;
    const double miss2 = dot(closest - c, closest - c);
    return (along - std::sqrt(r * r - miss2)) / dir.length();
}

}  // namespace spheretest
