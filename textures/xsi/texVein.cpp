// TexXSIVein: veins along an iso-band of a fractal gradient noise in 3D; outside the band the
// colour fades into the background.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {
const AColor veinBackground(0.0f, 0.0f, 0.0f, 1.0f), veinColor(1.0f, 1.0f, 1.0f, 1.0f);

// Share of the background at distance d beyond a band edge: d / (edge · falloff + (1 -
// falloff) · d). A zero denominator (falloff 1 at an edge of 0) counts as full fade.
float fade(float d, float edge, float falloff) {
    const float denominator = edge * falloff + (1.0f - falloff) * d;
    return denominator != 0.0f ? d / denominator : 1.0f;
}
}  // namespace

class texVein : public XsiPatternTexture {
public:
    explicit texVein(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("color1", &color1);
        params->setParamCache("color2", &color2);
        params->setParamCache("complexity", &complexity);
        params->setParamCache("thickness", &thickness);
        params->setParamCache("falloff", &falloff);
        params->setParamCache("sharpness", &sharpness);
        params->setParamCache("intensity", &intensity);
        params->setParamCache("time", &time);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor c1 = colorOr(color1, rc, veinBackground);
        const AColor c2 = colorOr(color2, rc, veinColor);
        const AColor vein = c2 * intensity + c1 * (1.0f - intensity);
        if (!(complexity >= 1.0f)) return vein;
        const int octaves = complexity < float(xsiMaxOctaves) ? int(complexity) : xsiMaxOctaves;
        const float v = float((meanOctaves(uvw / 0.08f, octaves) + 1.0) * 0.5);
        const float h = 0.1f * thickness, c = 0.45f + 0.0008f * time;
        const float lo = c - h, hi = c + h;
        if (lo <= v && v <= hi) return vein;
        const float e = v > hi ? fade(v - hi, hi, falloff) : fade(lo - v, lo, falloff);
        const AColor x = c1 * e + vein * (1.0f - e);
        return x * (1.0f - sharpness) + c1 * sharpness;
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(color1, veinBackground);
        range.includeInput(color2, veinColor);
        range.get(min, max);
    }

private:
    // Mean of the octaves of the shared gradient noise, the frequency doubling per octave. The
    // octave count is the call's own: render threads share this object.
    double meanOctaves(const Vector& p, int octaves) {
        const PerlinNoise* noise = getNoise();
        if (!noise) return 0.0;
        double freq = 1.0, sum = 0.0;
        for (int i = 0; i < octaves; ++i) {
            sum += noise->noise(noiseBlock, float(p.x * freq), float(p.y * freq), float(p.z * freq));
            freq *= 2.0;
        }
        return sum / octaves;
    }

    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    float complexity = 2.0f, thickness = 0.5f, falloff = 0.5f, sharpness = 0.5f, intensity = 1.0f, time = 0.0f;
    const NoiseParams noiseBlock{};  // frequency 1
};

texVeinDesc::texVeinDesc() : XsiPluginDesc(2008052701, "TexXSIVein", 0), params(MappedTexture::FLAG_3D_MAPPING) {
    params.addParamTexture("color1");
    params.addParamTexture("color2");
    params.addParamFloat("complexity", 2.0f);
    params.addParamFloat("thickness", 0.5f);
    params.addParamFloat("falloff", 0.5f);
    params.addParamFloat("sharpness", 0.5f);
    params.addParamFloat("intensity", 1.0f);
    params.addParamFloat("time", 0.0f);
    publish(params);
}

Plugin* texVeinDesc::newPlugin(PluginBase*) { return new texVein(this); }
