// TexSurfIncidence: how directly the surface faces an axis, the view or a custom direction,
// shaped by Schlick's bias and gain. A zero "custom_vector" has no direction: the modes that
// read it give 0. "bias" and "gain" at or below 0 act as 1e-6, so the shaping never divides by
// zero.
#include <algorithm>
#include <cmath>

#include "framework/texture/QuilTexture.h"
#include "qutils/QuilContext.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

namespace {

// The raw incidence of each mode from the normal N, the ray direction D and the custom
// direction V.
using Incidence = float (*)(const Vector& N, const Vector& D, const Vector& V);

float plusX(const Vector& N, const Vector&, const Vector&) { return N.x; }
float minusX(const Vector& N, const Vector&, const Vector&) { return -N.x; }
float plusY(const Vector& N, const Vector&, const Vector&) { return N.y; }
float minusY(const Vector& N, const Vector&, const Vector&) { return -N.y; }
float plusZ(const Vector& N, const Vector&, const Vector&) { return N.z; }
float minusZ(const Vector& N, const Vector&, const Vector&) { return -N.z; }
float view(const Vector& N, const Vector& D, const Vector&) { return -dot(N, D); }
float custom(const Vector& N, const Vector&, const Vector& V) { return dot(N, V); }
float customReversed(const Vector& N, const Vector&, const Vector& V) { return -dot(V, N); }
float customView(const Vector&, const Vector& D, const Vector& V) { return dot(V, D); }

const Incidence incidences[] = {plusX, minusX, plusY,          minusY,         plusZ,      minusZ,
                                view,  custom, customReversed, customReversed, customView, customView};
const int incidenceCount = int(sizeof(incidences) / sizeof(incidences[0]));

float clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }
float positive(float x) { return x > 0.0f ? x : 1e-6f; }

// Schlick's bias. From a bias of 1 up its denominator vanishes at one t (at t = 0 for 1, or
// where 1 - t rounds to 1): 0 keeps its place there, as under every bias, and any other t takes
// the 1 that a bias of 1 gives.
float schlickBias(float t, float bias) {
    const float d = (1.0f / bias - 2.0f) * (1.0f - t) + 1.0f;
    if (d != 0.0f) return t / d;
    return t == 0.0f ? 0.0f : 1.0f;
}

// Schlick's gain. From a gain of 1 up a denominator vanishes at one t: 0 and 1 keep their places
// there, as under every gain, and any other t takes the 0.5 that a gain of 1 gives.
float schlickGain(float t, float gain) {
    const float k = (1.0f / gain - 2.0f) * (1.0f - 2.0f * t);
    const float d = t < 0.5f ? k + 1.0f : k - 1.0f;
    if (d != 0.0f) return (t < 0.5f ? t : k - t) / d;
    return t == 0.0f || t == 1.0f ? t : 0.5f;
}

}  // namespace

class TexSurfIncidence : public QuilTextureFloat {
public:
    explicit TexSurfIncidence(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("inc_mode", &mode);
        params->setParamCache("bias", &bias);
        params->setParamCache("gain", &gain);
        params->setParamCache("custom_vector", &customVector);
        params->setParamCache("invert", &invert);
        params->setParamCache("range", &range);
    }

    void frameBegin(QuilRenderer* renderer) override {
        QuilTextureFloat::frameBegin(renderer);
        const float length = std::sqrt(dot(customVector, customVector));
        if (length > 0.0f) customVector /= length;
        incidence = incidences[mode >= 0 && mode < incidenceCount ? mode : 1];
        bias = positive(bias);
        gain = positive(gain);
    }

    float getTexFloat(QuilContext& rc) override {
        if (!incidence) return 0.0f;
        float t = incidence(rc.smoothNormal, rc.rayDir, customVector);
        if (range) t = 0.5f * t + 0.5f;
        t = schlickGain(schlickBias(clamp01(t), bias), gain);
        return invert ? 1.0f - t : clamp01(t);
    }

    void getTexFloatBounds(float& min, float& max) override {
        min = -1.0f;
        max = 1.0f;
    }

private:
    int mode = 0;
    float bias = 100.0f, gain = 100.0f;
    Vector customVector;
    int invert = 0, range = 0;
    Incidence incidence = nullptr;
};

TexSurfIncidenceDesc::TexSurfIncidenceDesc()
    : XsiPluginDesc(2008020819, "TexSurfIncidence", TextureInterfaceIDs::TextureFloat) {
    params.addParamInt("inc_mode", 0, -1, "Incidence mode");
    params.addParamFloat("bias", 100.0f, -1, "Controls the contrast between dark and light areas of shading");
    params.addParamFloat("gain", 100.0f, -1, "Controls the brightness of the effect");
    params.addParamVector("custom_vector", Vector(0.0f, 0.0f, 0.0f), -1, "custom vector");
    params.addParamInt("invert", 0, -1, "Invert if enabled");
    params.addParamInt("range", 0, -1, "Range (0 - 0 to 90 degrees, 1 - 0 to 180 degrees)");
    publish(params);
}

Plugin* TexSurfIncidenceDesc::newPlugin(PluginBase*) { return new TexSurfIncidence(this); }
