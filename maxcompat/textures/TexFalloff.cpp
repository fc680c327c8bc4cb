// "TexFalloff": blends color1 and color2 by a falloff value taken from the angle between a chosen
// direction and the shading normal (towards/away, perpendicular/parallel, Fresnel) or from the
// camera distance. The value itself is the float output "blend_output"; "blend_input" may
// replace it.
//
// Read from the context: the ray direction (rayDir) and its image-space derivatives (dDdx, dDdy),
// the shading normal (bumpedNormal), the hit point (shadePoint), the shade instance, and the
// camera position of the renderer's frame data.
#include "maxcompat/textures/TexFalloff.h"

#include <cmath>

#include "maxcompat/gpu/FalloffSource.h"
#include "maxcompat/gpu/GpuSource.h"
#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

enum FalloffType { TowardsAway, PerpendicularParallel, Fresnel, ShadowLight, DistanceBlend };

double dotD(const Vector& a, const Vector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
Vector crossD(const Vector& a, const Vector& b) {
    return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                  float(double(a.x) * b.y - double(a.y) * b.x));
}

// v / |v| in single precision; a zero (or non-finite) result is the zero direction, which every
// falloff type handles, instead of NaN.
Vector unitOrZero(const Vector& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const Vector n(v.x / len, v.y / len, v.z / len);
    if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))) return Vector();
    return n;
}

// The mean of the s- and p-polarised dielectric reflectances from index 1 into index eta, for
// the view direction d about the normal n.
float fresnelReflectance(Vector d, const Vector& n, float eta) {
    if (dotD(d, n) < 0.0) d = -d;
    const Vector i = -d;
    const Vector a = crossD(n, i);
    const double q = dotD(a, a);
    const double ni = dotD(n, i);
    Vector t = i;
    if (!(q < 1e-6)) {
        const float sq = float(std::sqrt(q));
        const Vector b = crossD(a, n) / sq;
        float sigma = ni < 0.0 ? sq / eta : sq * eta;
        if (sigma > 1.0f && ni >= 0.0) {
            t = i - n * float(2.0 * ni);
        } else {
            float k;
            if (sigma > 1.0f) {
                k = -0.31224992871284485f;
                sigma = 0.95f;
            } else {
                k = std::sqrt(1.0f - sigma * sigma);
                if (ni < 0.0) k = -k;
            }
            t = unitOrZero(n * k + b * sigma);
        }
    }
    if (std::fabs(eta - 1.0f) < 1e-6f) return 0.0f;
    const double ci = -ni, ct = -dotD(n, t);
    if (ci > 1.0 || ct > 1.0) {
        const float r = (eta - 1.0f) / (eta + 1.0f);
        return r * r;
    }
    const double A = eta * ct / ci, B = eta * ci / ct;
    const double rs = (A - 1.0) / (A + 1.0), rp = (B - 1.0) / (B + 1.0);
    const double value = 0.5 * (rs * rs + rp * rp);
    // Grazing incidence (or no direction at all) divides by zero: the reflectance's limit there is 1.
    return std::isfinite(value) ? float(value) : 1.0f;
}

TracePoint cameraPosition(const QuilContext& rc) {
    if (rc.renderer && rc.renderer->getFrameData()) return rc.renderer->getFrameData()->cameraPos;
    if (rc.frameData) return rc.frameData->cameraPos;
    return TracePoint();
}

class TexFalloff;

// The float output "blend_output": the falloff value of the texture that holds it.
class TexFalloffFloat : public TextureFloatInterface {
public:
    explicit TexFalloffFloat(TexFalloff& owner) : owner(owner) {}
    PluginBase* getPlugin() override { return nullptr; }
    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    TexFalloff& owner;
};

class TexFalloff : public Blending_Texture_3d, public RTTexInterface {
public:
    explicit TexFalloff(QuilPluginDesc* desc) : Blending_Texture_3d(desc, 0), blendOutput(*this) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("dist_extrapolate", &distExtrapolate);
        list->setParamCache("use_blend_input", &useBlendInput);
        list->setOutputParamCache("blend_output", &blendOutput);
        list->setParamCache("type", &type);
        list->setParamCache("direction_type", &directionType);
        list->setParamCache("fresnel_ior", &fresnelIOR);
        list->setParamCache("dist_near", &distNear);
        list->setParamCache("dist_far", &distFar);
        list->setParamCache("explicit_dir", &explicitDir);
        list->setParamCache("blend_input", &blendInput);
    }

    void frameBegin(QuilRenderer* renderer) override {
        Blending_Texture_3d::frameBegin(renderer);
        // Unset, "blend_input" binds its default as a constant: "use_blend_input" then falls
        // back to the falloff value.
        if (!getParameterList()->isParamSet("blend_input")) blendInput = nullptr;
    }

    float getBlendValue(QuilContext& rc, bool& clamp) override {
        clamp = !(type == DistanceBlend && distExtrapolate);
        if (useBlendInput && blendInput) return blendInput->getTexFloat(rc);
        return falloff(rc);
    }

    Vector getBlendGradient(QuilContext&) override { return Vector(); }

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
        return Blending_Texture_3d::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        const FalloffSourceSettings settings{type, directionType, fresnelIOR, distExtrapolate, distNear, distFar};
        return falloffSource(*this, maxgpu::instanceNumber(getInstanceID()), color1, color2, settings, outputName,
                             resultVar, target, source, data);
    }

    float falloff(QuilContext& rc) const;
    int rangeType() const { return type; }

private:
    Vector direction(QuilContext& rc, ObjectShadeInstance* object) const;

    TexFalloffFloat blendOutput;
    int distExtrapolate = 0;
    int useBlendInput = 0;
    int type = TowardsAway;
    int directionType = 0;
    float fresnelIOR = 1.6f;
    float distNear = 0.0f;
    float distFar = 100.0f;
    Vector explicitDir{0.0f, 0.0f, 1.0f};
    TextureFloatInterface* blendInput = nullptr;
};

Vector TexFalloff::direction(QuilContext& rc, ObjectShadeInstance* object) const {
    switch (directionType) {
        case 0: return -rc.rayDir;
        case 1: return unitOrZero(rc.dDdx);
        case 2: return -unitOrZero(rc.dDdy);
        case 3: return unitOrZero(explicitDir);
        case 4:
        case 5:
        case 6: {
            if (!object) return Vector();
            Vector axis;
            axis[directionType - 4] = 1.0f;
            return unitOrZero(object->objectToWorldVector(rc, axis));
        }
        case 7: return Vector(1.0f, 0.0f, 0.0f);
        case 8: return Vector(0.0f, 1.0f, 0.0f);
        case 9: return Vector(0.0f, 0.0f, 1.0f);
        default: return Vector();
    }
}

float TexFalloff::falloff(QuilContext& rc) const {
    auto* object = static_cast<ObjectShadeInstance*>(
        rc.shadeInstance ? PluginBase::getInterface(rc.shadeInstance, ObjectShadeInstanceID) : nullptr);
    const Vector d = direction(rc, object);
    const Vector& n = rc.bumpedNormal;
    const float c = float(dotD(d, n));
    switch (type) {
        case TowardsAway: return 0.5f - 0.5f * c;
        case PerpendicularParallel: return 1.0f - std::fabs(c);
        case Fresnel: return fresnelReflectance(d, n, fresnelIOR);
        case DistanceBlend: {
            const TracePoint cam = cameraPosition(rc);
            const float dx = float(rc.shadePoint.x - cam.x), dy = float(rc.shadePoint.y - cam.y),
                        dz = float(rc.shadePoint.z - cam.z);
            const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Equal distances leave no ramp: a step from 1 (nearer) to 0 (at or beyond them).
            if (distNear == distFar) return dist < distFar ? 1.0f : 0.0f;
            return (dist - distFar) / (distNear - distFar);
        }
        default: return 0.0f;  // shadow/light and unknown types
    }
}

float TexFalloffFloat::getTexFloat(QuilContext& rc) { return owner.falloff(rc); }

void TexFalloffFloat::getTexFloatBounds(float& min, float& max) {
    const bool distance = owner.rangeType() == DistanceBlend;
    min = distance ? -1e18f : 0.0f;
    max = distance ? 1e18f : 1.0f;
}

}  // namespace

TexFalloffDesc::TexFalloffDesc() : MaxPluginDesc(2007110201, "TexFalloff", MaxInterfaceSet::ColorTexture) {
    params.addParamInt("type", 0, PARAM_SINGLE,
                       "Type (0 - towards/away, 1 - perpendicular/parallel, 2 - Fresnel, 3 - shadow/light, 4 - "
                       "distance blend)");
    params.addParamInt("direction_type", 0, PARAM_SINGLE,
                       "Direction type (0 - viewZ, 1 - viewX, 2 - viewY, 3 - explicit, 4 - localX, 5 - localY, 6 - "
                       "localZ, 7 - worldX, 8 - worldY, 9 - worldZ)");
    params.addParamFloat("fresnel_ior", 1.6f, PARAM_SINGLE, "IOR for the Fresnel falloff type");
    params.addParamBool("dist_extrapolate", false, PARAM_SINGLE, "Extrapolate for the distance blend falloff type");
    params.addParamFloat("dist_near", 0.0f, PARAM_SINGLE, "Near distance for the distance blend falloff type");
    params.addParamFloat("dist_far", 100.0f, PARAM_SINGLE, "Far distance for the distance blend falloff type");
    params.addParamVector("explicit_dir", Vector(0.0f, 0.0f, 1.0f), PARAM_SINGLE,
                          "Direction for the explicit direction type");
    params.addOutputParamTextureFloat("blend_output", "The blending amount, based on the parameters");
    params.addParamBool("use_blend_input", false, PARAM_SINGLE);
    params.addParamTextureFloat("blend_input", 0.5f, PARAM_SINGLE,
                                "If specified and use_blend_input is true, the final blending amount will be taken "
                                "from this texture");
    publish(params);
}

Plugin* TexFalloffDesc::newPlugin(PluginBase*) { return new TexFalloff(this); }
