// TexRock: two colours split by a threshold on the shared gradient noise, with a linear soft
// edge of width "diffusion" and a threshold remapped from "mix_ratio" at frame begin.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"
#include "textures/single/common/RockRows.h"

using namespace QUtils;

namespace {

class TexRockParams : public MappedTextureParams {
public:
    TexRockParams() : MappedTextureParams(OneTextureLibraries::Rock.registration) {
        addRockRows(*this);
    }
};

// Stand in for unconnected colour inputs, both when shading and in getColorRange, so the two stay
// consistent.
const AColor color1Fallback(0.235f, 0.0f, 0.0f, 1.0f), color2Fallback(1.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

class TexRock : public PointTexture {
public:
    explicit TexRock(QuilPluginDesc* desc) : PointTexture(desc, OneTextureLibraries::Rock.binding) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("color1_tex", &color1);
        params->setParamCache("color2_tex", &color2);
        params->setParamCache("grain_size", &grainSize);
        params->setParamCache("diffusion", &diffusion);
        params->setParamCache("mix_ratio", &mixRatio);
    }

    // The cached values are this frame's own, so the adjustments never accumulate.
    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        // The lower limit keeps the division of uvw by the grain size finite; the default 0.01
        // becomes 0.02.
        grainSize = std::max(grainSize, 1e-9f) * 2.0f;
        float m = mixRatio;
        // The outer thirds are rescaled: 0.2 becomes 0.2667 and 0.85 becomes 0.8. Values between
        // 0.3 and 0.7 stay as they are.
        if (m <= 0.3f) m = m / 0.3f * 0.4f;
        else if (m >= 0.7f) m = (m - 0.7f) * 0.4f / 0.3f + 0.6f;
        mixRatio = m;
        // Two linear pieces that meet at 0.55 for m = 0.5 and reach 0 and 1 at the ends: 0.2667
        // gives 0.2933, 0.8 gives 0.82.
        threshold = m < 0.5f ? m * 2.0f * 0.55f : (m - 0.5f) * 2.0f * 0.45f + 0.55f;
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor c1 = colorOr(color1, rc, color1Fallback);
        const AColor c2 = colorOr(color2, rc, color2Fallback);
        const PerlinNoise* noise = getNoise();
        const Vector p = uvw / grainSize;
        // Without a noise object n is 0, so v is 0.5 everywhere.
        const double n = noise ? noise->noise(noiseBlock, p.x, p.y, p.z) : 0.0;
        const float v = float((n + 1.0) * 0.5);
        // With diffusion 0 the strict comparison is never true, which also avoids the division by
        // zero below.
        if (0.5f * diffusion > std::fabs(v - threshold)) {
            // Runs from 0 at the lower edge to 1 at the upper one, so the blend joins the plain
            // colours on both sides without a step.
            const float t = (v - threshold) / diffusion + 0.5f;
            return c2 * (1.0f - t) + c1 * t;
        }
        return threshold > v ? c2 : c1;
    }

    // A blend never leaves the span of its two colours, so their combined range is enough.
    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(color1, color1Fallback);
        range.includeInput(color2, color2Fallback);
        range.get(min, max);
    }

private:
    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    float grainSize = 0.01f, diffusion = 1.0f, mixRatio = 0.5f;
    float threshold = 0.55f;
    NoiseParams noiseBlock;  // defaults: frequency 1
};

namespace {
TexRockParams texRockParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexRock, 200712200, "Rock texture plugin for Quil", texRockParams,
                         {TextureInterfaceIDs::Texture})
