// TexGranite: one jittered feature point per cube; the two points nearest to the shading point
// each carry one of three grain colours (chosen by the point's random value and the mix ratio)
// and paint a spot fading with distance; a filler colour shows where neither spot reaches.
// With creases on, the overlap of the two spots turns into thin creases.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/JitteredCells.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"

using namespace QUtils;

namespace {

// Registers the parameters of a procedural spot pattern and shades it. frameBegin turns the cached
// parameter values into a scaled cell size, a threshold curve and two grain limits; getColorAtUVW
// relies on these, so a frame begin has to come before shading. For a shading point, cellSpots
// supplies two strengths and two random values, level turns the strengths into weights, and grain
// turns the random values into colours. The filler takes whatever weight the two grains leave.
class TexGraniteParams : public MappedTextureParams {
public:
    TexGraniteParams() : MappedTextureParams(OneTextureLibraries::Granite.registration) {
        addParamTexture("color1_tex");
        addParamTexture("color2_tex");
        addParamTexture("color3_tex");
        addParamTexture("filler_color_tex");
        addParamFloat("cell_size", 0.15f);
        addParamFloat("density", 1.0f);
        addParamFloat("mix_ratio", 0.5f);
        addParamFloat("spottyness", 0.3f);
        addParamFloat("randomness", 1.0f);
        addParamFloat("threshold", 0.5f);
        addParamBool("creases", true);
    }
};

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

}  // namespace

class TexGranite : public PointTexture {
public:
    // The fallback colours stand in for colour inputs that are not connected. Without a parameter
    // list nothing is bound and the member initialisers stay in force; they repeat the defaults in
    // TexGraniteParams, so change both together.
    explicit TexGranite(QuilPluginDesc* desc)
        : PointTexture(desc, OneTextureLibraries::Granite.binding), color1Fallback(0.0f, 0.0f, 0.0f, 1.0f),
          color2Fallback(0.549f, 0.784f, 0.392f, 1.0f), color3Fallback(0.627f, 0.824f, 0.823f, 1.0f),
          fillerFallback(0.588f, 0.294f, 0.196f, 1.0f) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("color1_tex", &color1);
        params->setParamCache("color2_tex", &color2);
        params->setParamCache("color3_tex", &color3);
        params->setParamCache("filler_color_tex", &filler);
        params->setParamCache("cell_size", &cellSize);
        params->setParamCache("density", &density);
        params->setParamCache("mix_ratio", &mixRatio);
        params->setParamCache("spottyness", &spottyness);
        params->setParamCache("randomness", &randomness);
        params->setParamCache("threshold", &threshold);
        params->setParamCache("creases", &creases);
    }

    // Acts on the values the base frame begin has just cached, so nothing accumulates.
    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        const float t = threshold;
        // Up to 0.5 the value becomes 2 * t * t, which also stays within 0.5, so level finds the
        // right branch by testing threshold again: 0.3 becomes 0.18. Above 0.5 it is kept and its
        // square is used: 0.8 gives 0.64.
        if (t <= 0.5f) threshold = 2.0f * t * t;
        else thresholdSq = t * t;
        density = std::max(1e-9f, density);
        // The default 0.15 becomes 0.03. The floor keeps the division by cellSize in getColorAtUVW
        // away from zero.
        cellSize = std::max(1e-9f, 0.2f * cellSize);
        if (mixRatio < 0.5f) {
            // A ratio of 0.2 gives limits 0.9 and 0.95. At 0.5 both branches would give 0.75 and
            // 0.875, so the shares change without a jump.
            mixLow = 1.0f - 0.5f * mixRatio;
            mixHigh = mixLow + 0.25f * mixRatio;
        } else {
            mixLow = 0.75f;
            mixHigh = (mixRatio - 0.5f) * 0.25f + 0.875f;
        }
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor c1 = colorOr(color1, rc, color1Fallback);
        const AColor c2 = colorOr(color2, rc, color2Fallback);
        const AColor c3 = colorOr(color3, rc, color3Fallback);
        const AColor fill = colorOr(filler, rc, fillerFallback);

        const CellSpots spots = cellSpots(uvw / cellSize, randomness, density, spottyness);
        float j = spots.strength1, i = spots.strength2;
        if (spots.reaches2 && creases) {
            // Where the strengths are equal the difference is 0 and the filler shows, which draws
            // the crease. Zeroing the second strength makes level return 1 for it, so its grain
            // gets weight 0.
            j = std::fabs(i - j);
            i = 0.0f;
        }
        const float n = clamp01(1.0f - level(j)), o = clamp01(1.0f - level(i));
        return grain(spots.a1, c1, c2, c3) * n + grain(spots.a2, c1, c2, c3) * o + fill * (1.0f - n - o);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(color1, color1Fallback);
        range.includeInput(color2, color2Fallback);
        range.includeInput(color3, color3Fallback);
        range.includeInput(filler, fillerFallback);
        range.get(min, max);
    }

private:
    // Returns the filler share for a spot strength x. Up to 0.5 the grain weight 1 - level works
    // out as x * (0.5 + k), which is plain x for k = 0.5. Above 0.5 it is x / (1 - thresholdSq),
    // capped at 1: with 0.64, a strength of 0.18 weighs 0.5 and anything over 0.36 weighs 1.
    float level(float x) const {
        const float k = threshold;
        if (k <= 0.5f) return (0.5f - k) + (1.0f - x) * (0.5f + k);
        if (1.0f - x < thresholdSq) return 0.0f;
        return ((1.0f - x) - thresholdSq) / (1.0f - thresholdSq);
    }

    // Splits the random value at mixLow and mixHigh; note that color3 takes the middle band and
    // color2 the top one.
    const AColor& grain(float a, const AColor& c1, const AColor& c2, const AColor& c3) const {
        if (a < mixLow) return c1;
        if (a < mixHigh) return c3;
        return c2;
    }

    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    TextureInterface* color3 = nullptr;
    TextureInterface* filler = nullptr;
    float cellSize = 0.15f, density = 1.0f, spottyness = 0.3f, randomness = 1.0f, threshold = 0.5f, mixRatio = 0.5f;
    int creases = 1;
    // Derived from threshold and mixRatio at each frame begin; the initial values match the
    // parameter defaults.
    float thresholdSq = 0.25f, mixLow = 0.75f, mixHigh = 0.875f;
    const AColor color1Fallback, color2Fallback, color3Fallback, fillerFallback;
};

namespace {
TexGraniteParams texGraniteParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexGranite, 200712140, "Granite texture plugin for Quil", texGraniteParams,
                         {TextureInterfaceIDs::Texture})
