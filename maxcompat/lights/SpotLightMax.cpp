// "LightSpotMax": a point light whose light leaves in a cone (circular beam) or a pyramid of
// angles (rectangular beam) around the light's -Z axis, with a smooth fall-off from the hotspot
// to the fallsize, a perspective projector map and, for the circular beam, the cone by which
// the core culls the light.
#include "maxcompat/lights/SpotLightMax.h"

#include <cmath>

#include "lights/point/common/PointLightMath.h"
#include "lights/point/common/RTLightRecords.h"
#include "maxcompat/lights/MaxLightMath.h"
#include "maxcompat/lights/ShapedLight.h"
#include "maxcompat/lights/SpotConeLight.h"
#include "qutils/Parameters.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;
using namespace maxlights;

namespace {

constexpr float TWO_PI_SQUARED = 19.739209f;

float clampAngle(float a) { return a < 0.0f ? 0.0f : (a > PI_F ? PI_F : a); }

class SpotLightMax : public ShapedLight<0>, public TracedRTLight, public SpotConeLight {
public:
    explicit SpotLightMax(QuilPluginDesc* desc) : ShapedLight<0>(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == LightInterfaceIDs::RTLight)
            return static_cast<RTLightInterface*>(this);
        if (id == LightInterfaceIDs::AcceleratedLight)
            return circularBeam() ? static_cast<AcceleratedSpotLightInterface*>(this) : nullptr;
        return ShapedLight<0>::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }

    void frameBegin(QuilRenderer* renderer) override {
        powerWithoutAngle = false;
        ShapedLight<0>::frameBegin(renderer);
        if (powerWithoutAngle)
            warn(renderer, "[LightSpotMax] fallsize and hotspot are 0: the intensity is not divided by the beam's "
                           "power.\n");
        beamAxis = normalize(transform.m.f[2]);
        cosFall = std::cos(fallsize);
        cosHot = std::cos(hotspot);
    }

    // Called inside the layers' frame begin, so with the full angles of the parameters. A spot
    // without any angle has no power to spread: its multiplier counts as 1 (never a division
    // by zero) and frame begin says so.
    float getPowerNormalization(int, double) override {
        const float F = clampAngle(fallsize), H = clampAngle(hotspot);
        const float n = TWO_PI_SQUARED * (1.0f - (std::cos(F * 0.5f) + std::cos(H * 0.5f)) * 0.5f);
        if (n > 0.0f)
            return n;
        powerWithoutAngle = true;
        return 1.0f;
    }

    Vector getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float*,
                         const void*) override {
        return shadowShapeVector(sc, origin, u, v);
    }

    Color getLightFilter(const QuilContext& sc) override {
        const double t = sc.motionTime;
        const Vector D = (positionAt(t) - sc.shadePoint).toVector();
        Vector l = inverseTransformAt(t).m * D;
        if (l.z < 0.0f)
            return Color();
        const float len = l.length();
        if (len > 1e-12f)
            l /= len;
        const float b = beamFactor(l);
        if (b == 0.0f)
            return Color();
        return projectorColor(sc, b * distanceAttenuation(D.length()));
    }

    void getProjectorTransform(const QuilContext& sc, bool* valid, Transform& result) override {
        const TraceTransform inv = inverseTransformAt(sc.motionTime);
        const Vector p = (inv * sc.shadePoint).toVector();
        const float z = p.z;
        *valid = true;
        if (!(z < 0.0f) || xExtent == 0.0f || yExtent == 0.0f) {
            // In the light's plane or behind it the projection has no meaning, nor has it for a
            // cone without angle, whose only lit points lie on the axis: the centre.
            result = Transform(Matrix(0.0f), Vector(0.5f, 0.5f, 0.0f));
            return;
        }
        const float alpha = -0.5f / (xExtent * z), beta = -0.5f / (yExtent * z);
        result.offs = Vector(p.x * alpha + 0.5f, p.y * beta + 0.5f, 0.0f);
        const Vector rowU(alpha, 0.0f, 0.5f * p.x / (xExtent * z * z));
        const Vector rowV(0.0f, beta, 0.5f * p.y / (yExtent * z * z));
        result.m = matrixFromRows(rowU, rowV, Vector(0.0f, 0.0f, 1.0f)) * inv.m;
    }

    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override {
        getShadowedLight(result, sc, brdf, flag, nullptr);
    }

    // Photons fill the whole circular fallsize cone, whatever the beam's shape.
    int emitPhoton(QuilContext& sc, float scale) override {
        const float r1 = sc.getDMCValue();
        const float r2 = sc.getDMCValue();
        const double t = samplePhotonTime(sc);
        const float z = (1.0f - r1) + r1 * cosFall;
        const float rho = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
        const float phi = TWO_PI_F * r2;
        const Matrix& m = transformAt(t).m;
        const Vector dir = -(m.f[0] * (rho * std::cos(phi)) + m.f[1] * (rho * std::sin(phi)) + m.f[2] * z);
        const float cap = 1.0f - cosFall;
        emitPhotonRay(sc, positionAt(t).toVector(), dir, t, cap * scale, 1.0f, cap);
        return 0;
    }

    RTLightRecord* getRTLightData() override {
        RTLightRecord* record = newRecord(3, 96, transform.offs.toVector(), color, shadowBias);
        RTLightWriter out(record, 9);
        out.putFloat(cosFall);
        out.putFloat(cosHot);
        out.putInt(shapeType);
        out.putMatrix(inverseTransform.m);
        out.putVector(beamAxis);
        return traced(record);
    }

    void getSpotCone(Vector& apex, Vector& axis, float& angle) override {
        apex = transform.offs.toVector();
        axis = -beamAxis;
        angle = clampAngle(2.0f * fallsize);
    }

private:
    // The shape as the scene sets it now (the cached field may be a frame old): only a circular
    // beam is bounded by its cone.
    bool circularBeam() {
        QuilPluginParameter* param = getParameter("shape_type");
        return !param || param->getInt(0, 0.0) == 0;
    }

    // l: unit direction toward the light in the light's axes, in front of the light.
    float beamFactor(const Vector& l) const {
        if (overshoot)
            return 1.0f;
        if (shapeType == 0)
            return spotCircleBeam(l.z, cosFall, cosHot);
        // The light's plane (l.z = 0) lies outside every rectangle.
        if (!(l.z > 0.0f))
            return 0.0f;
        return rectangleBeam((l.x / l.z) / xExtent, (l.y / l.z) / yExtent, hotspot / fallsize);
    }

    static void warn(QuilRenderer* renderer, const char* text) {
        QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
        if (sequence && sequence->progress)
            sequence->progress->warning("%s", text);
    }

    float cosFall = 1.0f;
    float cosHot = 1.0f;
    Vector beamAxis;
    bool powerWithoutAngle = false;
};

}  // namespace

SpotLightMaxDesc::SpotLightMaxDesc() : MaxPluginDesc(2009032102, "LightSpotMax", MaxInterfaceSet::Light) {
    publish(params);
}

Plugin* SpotLightMaxDesc::newPlugin(PluginBase*) { return new SpotLightMax(this); }
