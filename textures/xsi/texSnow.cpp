// TexXSISnow: snow over the upward-facing parts of a surface (y is up), by the shading normal's
// y component against a threshold, the edge roughened by the XSI value noise.
#include <algorithm>

#include "qutils/QuilContext.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {
// The fallbacks serve both the shading and the range, so a change here reaches the two together.
const AColor snowFallback(0.0f, 0.0f, 1.0f, 1.0f), surfaceFallback(1.0f, 1.0f, 1.0f, 1.0f);
}

class texSnow : public XsiPatternTexture {
public:
    explicit texSnow(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        // With no list the initial member values stand; they repeat the defaults in texSnowDesc
        // and should change with them.
        if (!params) return;
        params->setParamCache("snow_col", &snow);
        params->setParamCache("surface_col", &surface);
        params->setParamCache("threshold", &threshold);
        params->setParamCache("depth_decay", &depthDecay);
        params->setParamCache("thickness", &thickness);
        params->setParamCache("randomness", &randomness);
        params->setParamCache("rand_freq", &randFreq);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor s = colorOr(snow, rc, snowFallback);
        const AColor b = colorOr(surface, rc, surfaceFallback);
        // The shading normal is used, so the snow line follows smoothed normals and not the flat
        // facets.
        float a = rc.smoothNormal.y;
        if (randomness != 0.0f) {
            // The default rand_freq of 15 gives 105 noise units per uv unit. The noise is
            // subtracted, so with a positive randomness higher noise values thin the snow.
            const float f = 7.0f * randFreq;
            a = a - xsiValueNoise(uvw.x * f, uvw.y * f, uvw.z * f) * randomness;
        }
        // Snow starts where a exceeds 1 - threshold, so a higher threshold spreads it onto steeper
        // parts. The default 0.9 starts it at a = 0.1.
        const float d = a - 1.0f + threshold;
        // The ramp is capped before thickness scales it, so thickness is the greatest cover. With
        // the defaults, a = 0.2 gives d = 0.1, a ramp of 0.5 and c = 0.35; from a = 0.3 up c stays
        // at 0.7 and the surface still shows through.
        const float c = d > 0.0f ? std::min(1.0f, d * depthDecay) * thickness : 0.0f;
        return b * (1.0f - c) + s * c;
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        // These bounds hold while c is in [0, 1], which needs a thickness in that range and a
        // depth_decay that is not negative.
        range.includeInput(snow, snowFallback);
        range.includeInput(surface, surfaceFallback);
        range.get(min, max);
    }

private:
    TextureInterface* snow = nullptr;
    TextureInterface* surface = nullptr;
    float threshold = 0.9f, depthDecay = 5.0f, thickness = 0.7f, randomness = 0.5f, randFreq = 15.0f;
};

texSnowDesc::texSnowDesc() : XsiPluginDesc(2008102300, "TexXSISnow", 0), params(0) {
    params.addParamTexture("snow_col");
    params.addParamTexture("surface_col");
    params.addParamFloat("threshold", 0.9f);
    params.addParamFloat("depth_decay", 5.0f);
    params.addParamFloat("thickness", 0.7f);
    params.addParamFloat("randomness", 0.5f);
    params.addParamFloat("rand_freq", 15.0f);
    publish(params);
}

Plugin* texSnowDesc::newPlugin(PluginBase*) { return new texSnow(this); }
