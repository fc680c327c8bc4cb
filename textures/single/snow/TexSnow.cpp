// TexSnow: snow over the parts of a surface that face upwards (y is up). The cover depends only
// on the shading normal; the uvw point takes no part.
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"

using namespace QUtils;

namespace {

class TexSnowParams : public MappedTextureParams {
public:
    // These names have to match the strings the TexSnow constructor passes to setParamCache, and
    // their order is the order of the rows in the parameter listing.
    TexSnowParams() : MappedTextureParams(OneTextureLibraries::Snow.registration) {
        addParamTexture("snow_tex");
        addParamTexture("surface_tex");
        addParamTextureFloat("threshold");
        addParamTextureFloat("depth_decay");
        addParamTextureFloat("thickness");
    }
};

}  // namespace

class TexSnow : public PointTexture {
public:
    explicit TexSnow(QuilPluginDesc* desc)
        : PointTexture(desc, OneTextureLibraries::Snow.binding), snowColor(1.0f, 1.0f, 1.0f, 1.0f),
          surfaceColor(0.5f, 0.0f, 0.0f, 1.0f) {
        QuilParameterList* params = getParameterList();
        // Without a parameter list the input pointers stay null, and shading works from the
        // fallback values.
        if (!params) return;
        params->setParamCache("snow_tex", &snowTex);
        params->setParamCache("surface_tex", &surfaceTex);
        params->setParamCache("threshold", &threshold);
        params->setParamCache("depth_decay", &depthDecay);
        params->setParamCache("thickness", &thickness);
    }

    // Blends from surface to snow by a cover s that depends on how far the normal's y exceeds the
    // threshold. For y = 1 and the fallbacks, x = 0.5 * 5 = 2.5 and s is about 0.888.
    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor snow = colorOr(snowTex, rc, snowColor);
        const AColor surface = colorOr(surfaceTex, rc, surfaceColor);
        const float t = floatOr(threshold, rc, 0.5f);
        const float decay = floatOr(depthDecay, rc, 5.0f);
        const float thick = floatOr(thickness, rc, 1.0f);
        const float y = rc.smoothNormal.y;
        // Written as a negation so that a NaN comparison also ends in the plain surface colour.
        // For a positive decay it also keeps x above zero for the square root.
        if (!(y > t)) return surface;
        const float x = (y - t) * decay;
        // 2 * x * sqrt(x) is 2 * x^1.5, so s starts at 0 at the threshold, without a step, and
        // climbs towards thick as x grows.
        const float s = (1.0f - 1.0f / (2.0f * x * std::sqrt(x) + 1.0f)) * thick;
        return surface * (1.0f - s) + snow * s;
    }

    // The result is a blend of the two colours, so the range joins theirs, with the same fallbacks
    // as shading uses for unconnected inputs.
    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(snowTex, snowColor);
        range.includeInput(surfaceTex, surfaceColor);
        range.get(min, max);
    }

    // Moving the uvw point does not change the cover, so the gradient is zero.
    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return Vector(0.0f, 0.0f, 0.0f);
    }

private:
    TextureInterface* snowTex = nullptr;
    TextureInterface* surfaceTex = nullptr;
    TextureFloatInterface* threshold = nullptr;
    TextureFloatInterface* depthDecay = nullptr;
    TextureFloatInterface* thickness = nullptr;
    const AColor snowColor, surfaceColor;
};

namespace {
// Objects at namespace scope in one file are initialised in order of definition, so the parameters
// have to stay above the library macro that takes them.
TexSnowParams texSnowParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexSnow, 200801120, "Snow texture plugin for Quil", texSnowParams,
                         {TextureInterfaceIDs::Texture})
