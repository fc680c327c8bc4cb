// TexXSIRock: two colours split by a threshold on the XSI value noise, with an exponential soft
// edge of width "diffusion". Its uvw always comes from the uvw generator.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/RockRows.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {
const AColor rockColor1(0.0f, 0.0f, 0.0f, 1.0f), rockColor2(1.0f, 1.0f, 1.0f, 1.0f);
}

class texRock : public XsiPatternTexture {
public:
    explicit texRock(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("color1_tex", &color1);
        params->setParamCache("color2_tex", &color2);
        params->setParamCache("grain_size", &grainSize);
        params->setParamCache("diffusion", &diffusion);
        params->setParamCache("mix_ratio", &mixRatio);
    }

    // Acts on the values the base has just refreshed, so it never accumulates.
    void frameBegin(QuilRenderer* renderer) override {
        // The base call has to come first: its refresh would overwrite a grainSize scaled before
        // it.
        MappedTexture::frameBegin(renderer);
        // The floor turns zero and negative sizes into a tiny positive one. The default 0.01
        // becomes 0.002, or 500 noise units per uv unit.
        grainSize = std::max(grainSize, 1e-9f) * 0.2f;
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor c1 = colorOr(color1, rc, rockColor1);
        const AColor c2 = colorOr(color2, rc, rockColor2);
        // After frameBegin the size is above zero, so the unscaled branch matters only for a value
        // that has not passed through it.
        const Vector p = grainSize != 0.0f ? uvw / grainSize : uvw;
        // A higher mixRatio lowers d everywhere and so gives more of color1.
        const float d = xsiValueNoise(p.x, p.y, p.z) - mixRatio;
        float g;
        // Both exponentials meet at 0.5 where d is 0, so the edge has no jump. With diffusion 0.1,
        // a d of 0.1 gives g of about 0.82 and a d of -0.1 about 0.18. Zero diffusion would divide
        // by zero, so it becomes a hard step, with d = 0 going to color1.
        if (diffusion != 0.0f)
            g = d > 0.0f ? 1.0f - 0.5f * std::exp(-d / diffusion) : 0.5f * std::exp(d / diffusion);
        else
            g = d > 0.0f ? 1.0f : 0.0f;
        return c2 * g + c1 * (1.0f - g);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(color1, rockColor1);
        range.includeInput(color2, rockColor2);
        range.get(min, max);
    }

private:
    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    float grainSize = 0.01f, diffusion = 1.0f, mixRatio = 0.5f;
};

texRockDesc::texRockDesc() : XsiPluginDesc(2008010401, "TexXSIRock", 0), params(MappedTexture::FLAG_3D_MAPPING) {
    // The rows come from RockRows.h; their names have to match the strings the constructor binds.
    addRockRows(params);
    publish(params);
}

Plugin* texRockDesc::newPlugin(PluginBase*) { return new texRock(this); }
