// "LightDirectMax": parallel light along the light's -Z axis, limited to a cylinder (circular
// beam) or a box (rectangular beam) around the axis, with a smooth fall-off from the hotspot
// radius to the fallsize radius and a parallel projector map; photons leave from the fallsize
// disc.
#include "maxcompat/lights/DirectLightMax.h"

#include <cmath>

#include "lights/point/common/PointLightMath.h"
#include "maxcompat/lights/MaxLightMath.h"
#include "maxcompat/lights/ShapedLight.h"
#include "qutils/QuilContext.h"

using namespace QUtils;
using namespace maxlights;

namespace {

constexpr float PI_SQUARED = 9.869605f;
constexpr float NO_RADIUS = 1e-6f;

class DirectLightMax : public ShapedLight<1>, public TracedRTLight {
public:
    explicit DirectLightMax(QuilPluginDesc* desc) : ShapedLight<1>(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == LightInterfaceIDs::RTLight)
            return static_cast<RTLightInterface*>(this);
        return ShapedLight<1>::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }

    void frameBegin(QuilRenderer* renderer) override {
        ShapedLight<1>::frameBegin(renderer);
        axis = normalize(transform.m.f[2]);
    }

    float getPowerNormalization(int, double) override {
        return fallsize >= NO_RADIUS ? PI_SQUARED * fallsize * fallsize : 1.0f;
    }

    Vector getLightPoint(const QuilContext& sc, const TracePoint& X, float u, float v, float* reach,
                         const void*) override {
        *reach = fallsize > NO_RADIUS ? 1.0f : 1e18f;
        const double t = sc.motionTime;
        const TracePoint P = positionAt(t);
        const Vector c2 = transformAt(t).m.f[2];
        const TracePoint d = P - X;
        const Vector toPlane = c2 * float(d.x * c2.x + d.y * c2.y + d.z * c2.z);
        if (!softShadows)
            return toPlane;
        if (shadowShape == 0)
            return shadowShapeVector(sc, X, u, v);
        // The sphere sits where the shading point's parallel ray meets the light's plane.
        const Vector x = X.toVector();
        const Vector centre = x + toPlane;
        const float z = 2.0f * u - 1.0f;
        const float rho = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
        const float phi = TWO_PI_F * v;
        const Vector sample = centre + Vector(rho * std::cos(phi), rho * std::sin(phi), z) * shadowRadius;
        return sample - x;
    }

    Vector getLightVector(const QuilContext&) override { return axis; }

    Color getLightFilter(const QuilContext& sc) override {
        const Vector p = (inverseTransformAt(sc.motionTime) * sc.shadePoint).toVector();
        if (p.z > 0.0f)
            return Color();
        const float b = beamFactor(p);
        if (b == 0.0f)
            return Color();
        return projectorColor(sc, b * distanceAttenuation(-p.z));
    }

    void getProjectorTransform(const QuilContext& sc, bool* valid, Transform& result) override {
        const TraceTransform inv = inverseTransformAt(sc.motionTime);
        *valid = true;
        if (xExtent == 0.0f || yExtent == 0.0f) {
            // A beam without radius lights its axis alone, which maps to the centre.
            result = Transform(Matrix(0.0f), Vector(0.5f, 0.5f, 0.0f));
            return;
        }
        const Vector p = (inv * sc.shadePoint).toVector();
        const float ku = 0.5f / xExtent, kv = 0.5f / yExtent;
        result.offs = Vector(p.x * ku + 0.5f, p.y * kv + 0.5f, 0.0f);
        result.m = Matrix(Vector(ku, 0.0f, 0.0f), Vector(0.0f, kv, 0.0f), Vector(0.0f, 0.0f, 1.0f)) * inv.m;
    }

    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override {
        getShadowedLight(result, sc, brdf, flag, nullptr);
    }

    // Photons leave the fallsize disc whatever the beam's shape.
    int emitPhoton(QuilContext& sc, float scale) override {
        const float r1 = sc.getDMCValue();
        const float r2 = sc.getDMCValue();
        const double t = samplePhotonTime(sc);
        const float rho = fallsize * std::sqrt(r1);
        const float phi = TWO_PI_F * r2;
        const Matrix& m = transformAt(t).m;
        const Vector origin =
            positionAt(t).toVector() + m.f[0] * (rho * std::cos(phi)) + m.f[1] * (rho * std::sin(phi));
        const float F = fallsize;
        // A disc without area has no finite density: its term is written as 0.
        const float areaTerm = F < NO_RADIUS ? 0.0f : 1.0f / (PI_F * F * F);
        emitPhotonRay(sc, origin, -axis, t, F * F * 0.5f * 1.4142135f * scale, areaTerm, 1.0f);
        return 0;
    }

    RTLightRecord* getRTLightData() override {
        return traced(newRecord(1, 36, axis, color, shadowBias));
    }

private:
    // p: the shading point in the light's axes, in front of the light.
    float beamFactor(const Vector& p) const {
        if (overshoot)
            return 1.0f;
        if (shapeType == 1)
            return rectangleBeam(p.x / xExtent, p.y / yExtent, hotspot / fallsize);
        return parallelCircleBeam(std::sqrt(p.x * p.x + p.y * p.y), fallsize, hotspot);
    }

    Vector axis;
};

}  // namespace

DirectLightMaxDesc::DirectLightMaxDesc() : MaxPluginDesc(2009032103, "LightDirectMax", MaxInterfaceSet::Light) {
    publish(params);
}

Plugin* DirectLightMaxDesc::newPlugin(PluginBase*) { return new DirectLightMax(this); }
