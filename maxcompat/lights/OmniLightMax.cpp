// "LightOmniMax": a point light shining equally in all directions, with the attenuation,
// decay, projector map (a cube projection around the light) and box or sphere soft shadows of
// the attenuated layer; photons leave uniformly over the sphere.
#include "maxcompat/lights/OmniLightMax.h"

#include <cmath>

#include "lights/point/common/PointLightMath.h"
#include "maxcompat/lights/AttenLight.h"
#include "maxcompat/lights/MaxLightMath.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

// A cube face of the projection: the local axes of u and v with their signs, and the sign
// that turns the face axis into a depth that is never positive.
struct CubeFace {
    int uAxis;
    float su;
    int vAxis;
    float sv;
    float sw;
};

// +x, -x, +y, -y, +z, -z.
const CubeFace cubeFaces[6] = {
    {2, 1.0f, 1, 1.0f, -1.0f}, {2, -1.0f, 1, 1.0f, 1.0f}, {0, 1.0f, 2, 1.0f, -1.0f},
    {0, 1.0f, 2, -1.0f, 1.0f}, {0, -1.0f, 1, 1.0f, -1.0f}, {0, 1.0f, 1, 1.0f, 1.0f},
};

class OmniLightMax : public AttenLight, public TracedRTLight {
public:
    explicit OmniLightMax(QuilPluginDesc* desc) : AttenLight(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == LightInterfaceIDs::RTLight)
            return static_cast<RTLightInterface*>(this);
        return AttenLight::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }

    // The whole sphere of directions, 4 pi^2.
    float getPowerNormalization(int, double) override { return 39.47842f; }

    Vector getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float*,
                         const void*) override {
        return shadowShapeVector(sc, origin, u, v);
    }

    Color getLightFilter(const QuilContext& sc) override {
        const float d = (positionAt(sc.motionTime) - sc.shadePoint).toVector().length();
        return projectorColor(sc, distanceAttenuation(d));
    }

    void getProjectorTransform(const QuilContext& sc, bool* valid, Transform& result) override {
        const TraceTransform inv = inverseTransformAt(sc.motionTime);
        const Vector p = (inv * sc.shadePoint).toVector();
        int k = 0;
        if (std::fabs(p.y) > std::fabs(p.x))
            k = 1;
        if (std::fabs(p.z) > std::fabs(p[k]))
            k = 2;
        const CubeFace& f = cubeFaces[2 * k + (p[k] >= 0.0f ? 0 : 1)];
        const float delta = f.sw * p[k];
        *valid = true;
        if (delta == 0.0f) {
            // The light's own position has no face: the centre of the map, no derivative.
            result = Transform(Matrix(0.0f), Vector(0.5f, 0.5f, 0.0f));
            return;
        }
        const float kappa = -0.5f / delta;
        const float pu = p[f.uAxis], pv = p[f.vAxis];
        result.offs = Vector(f.su * pu * kappa + 0.5f, f.sv * pv * kappa + 0.5f, 0.0f);
        Vector rowU, rowV, rowW;
        rowU[f.uAxis] = f.su * kappa;
        rowU[k] = 0.5f * f.su * f.sw * pu / (delta * delta);
        rowV[f.vAxis] = f.sv * kappa;
        rowV[k] = 0.5f * f.sv * f.sw * pv / (delta * delta);
        rowW[k] = f.sw;
        result.m = maxlights::matrixFromRows(rowU, rowV, rowW) * inv.m;
    }

    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override {
        getShadowedLight(result, sc, brdf, flag, nullptr);
    }

    int emitPhoton(QuilContext& sc, float scale) override {
        const float r1 = sc.getDMCValue();
        const float r2 = sc.getDMCValue();
        const double t = samplePhotonTime(sc);
        emitPhotonRay(sc, positionAt(t).toVector(), sphereDirection(r1, r2), t, 2.0f * scale, 1.0f, 2.0f);
        return 0;
    }

    RTLightRecord* getRTLightData() override {
        return traced(newRecord(2, 36, transform.offs.toVector(), color, shadowBias));
    }
};

}  // namespace

OmniLightMaxDesc::OmniLightMaxDesc() : MaxPluginDesc(2009032101, "LightOmniMax", MaxInterfaceSet::Light) {
    publish(params);
}

Plugin* OmniLightMaxDesc::newPlugin(PluginBase*) { return new OmniLightMax(this); }
