// Shared pieces of the rectangle-light tests: the light loaded from its library, a shading
// point, the light's adaptive sampler driven as the area-light base drives it, a texture that
// shows the mapped coordinates, and independent formulas for the solid angle and irradiance of
// a polygon seen from a point.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lights/area/common/PhotoAreaLight.h"
#include "lights/area/common/PhotoAreaLightSampler.h"
#include "lights/area/tests/ConcreteAreaLightSupport.h"
#include "lights/point/tests/PointLightTestSupport.h"
#include "qutils/MappedSurface.h"
#include "qutils/TextureInterfaces.h"

namespace recttest {

using namespace QUtils;
using pointlighttest::LoadedLight;

constexpr double PI = 3.14159265358979323846;

// A colour texture of the mapped coordinates: (uvw.x, uvw.x, uvw.x), with a given alpha.
class UvwTexture : public PluginBase, public TextureInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext& rc) override {
        auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID));
        const Vector uvw = mapped ? mapped->getUVW(rc, 0) : Vector(-1, -1, -1);
        return AColor(Color(uvw.x, uvw.x, uvw.x), alpha);
    }
    void getTexColorBounds(AColor&, AColor&) override {}
    float alpha = 1.0f;
};

// The rectangle light of the built library; by default at the origin in the xy plane, half
// sizes 1 and 1, facing -z, without cut-off.
struct RectScene : LoadedLight {
    RectScene() : LoadedLight("LightRectangle", "LightRectangle") {}
    PhotoAreaLight* area() { return static_cast<PhotoAreaLight*>(plugin); }
    void useTexture(UvwTexture& texture, int resolution, float adaptivity) {
        set("rect_tex", ParamItem::fromPlugin(&texture));
        set("use_rect_tex", ParamItem::fromBool(true));
        set("tex_resolution", ParamItem::fromInt(resolution));
        set("tex_adaptive", ParamItem::fromFloat(adaptivity));
    }
    QuilContext at(const Vector& p, const Vector& n) {
        QuilContext sc = facing(TracePoint(p), n);
        sc.renderer = &host.getRenderer();
        return sc;
    }
};

// The light's own adaptive sampler, prepared for the context as the base prepares it.
struct Sampling : areatest::SamplerDriver {
    Sampling(RectScene& scene, QuilContext& sc) : SamplerDriver(scene.area(), sc) {}
};

// A photon context of the scene with scripted numbers.
struct PhotonContext : areatest::PhotonContext {
    PhotonContext(RectScene& scene, std::vector<float> values)
        : areatest::PhotonContext(&scene.host.getRenderer(), std::move(values)) {}
};

// Solid angle of the triangle (a, b, c) seen from the origin (the formula of Van Oosterom and
// Strackee), in double precision.
inline double triangleSolidAngle(const TracePoint& a, const TracePoint& b, const TracePoint& c) {
    const double la = a.length(), lb = b.length(), lc = c.length();
    const TracePoint bc(b.y * c.z - b.z * c.y, b.z * c.x - b.x * c.z, b.x * c.y - b.y * c.x);
    const double num = std::fabs(dot(a, bc));
    const double den = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
    double omega = 2.0 * std::atan2(num, den);
    return omega < 0.0 ? omega + 2.0 * PI : omega;
}

// Solid angle of the quadrilateral p[0..3] seen from x.
inline double quadSolidAngle(const std::vector<TracePoint>& p, const TracePoint& x) {
    return triangleSolidAngle(p[0] - x, p[1] - x, p[2] - x) + triangleSolidAngle(p[0] - x, p[2] - x, p[3] - x);
}

// Irradiance at x with normal n from a polygon of unit radiance over pi (the form factor):
// Lambert's sum over the edges of the angle each subtends times its plane's normal along n.
inline double polygonFormFactor(const std::vector<TracePoint>& p, const TracePoint& x, const TracePoint& n) {
    double sum = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        TracePoint a = p[i] - x, b = p[(i + 1) % p.size()] - x;
        a = a * (1.0 / a.length());
        b = b * (1.0 / b.length());
        TracePoint c(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        const double angle = std::acos(std::max(-1.0, std::min(1.0, dot(a, b))));
        sum += angle * dot(c * (1.0 / c.length()), n);
    }
    return std::fabs(sum) / (2.0 * PI);
}

}  // namespace recttest
