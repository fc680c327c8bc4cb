/*
 * Mixes two colour textures by a scalar blend value that derived classes supply, and derives
 * colour, range and bump from that value. The UVW variant asks for the value at a mapped point and
 * measures its slope by differences, while the context variant leaves the slope to the derived
 * class. Both share the helpers at the top for registering and binding the inputs, for the range
 * and for the bump. A null input is replaced by the same black or white in the colour and range
 * paths, and the bump path uses the matching intensities.
 */
#include "maxcompat/textures/BlendingTexture.h"

#include <cmath>

#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

void addColorPair(QuilParameterListDesc& params) {
    params.addParamTexture("color1", AColor(1.0f, 1.0f, 1.0f, 1.0f), PARAM_SINGLE, "First color");
    params.addParamTexture("color2", AColor(0.0f, 0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Second color");
}

// The names must stay those registered by addColorPair.
void bindColorPair(QuilParameterList* list, TextureInterface** color1, TextureInterface** color2) {
    list->setParamCache("color1", color1);
    list->setParamCache("color2", color2);
}

// Does not limit t: 1.5 gives -0.5 of c1 plus 1.5 of c2.
AColor lerp(const AColor& c1, const AColor& c2, float t) { return c1 * (1.0f - t) + c2 * t; }

// Lower ends channel-wise at their minimum, upper ends at their maximum, alpha included.
void pairRange(TextureInterface* color1, TextureInterface* color2, AColor& min, AColor& max) {
    // Input ranges of 0.2 to 0.5 and 0.4 to 0.9 in a channel give 0.2 to 0.9.
    AColor lo1, hi1, lo2, hi2;
    boundsOr(color1, lo1, hi1, opaqueBlack());
    boundsOr(color2, lo2, hi2, opaqueWhite());
    for (int i = 0; i < 4; ++i) {
        channel(min, i) = min2(channel(lo1, i), channel(lo2, i));
        channel(max, i) = max2(channel(hi1, i), channel(hi2, i));
    }
}

// The two bump vectors blended by t, plus the blend gradient times the intensity step between
// the colours when the gradient is longer than 1e-6.
Vector blendBump(TextureInterface* color1, TextureInterface* color2, QuilContext& rc, float t, const Vector& g) {
    const Vector b1 = bumpOf(color1, rc), b2 = bumpOf(color2, rc);
    Vector result = b1 + (b2 - b1) * t;
    // Compares squared lengths, so 1e-12 stands for 1e-6; a flat blend saves both colour lookups.
    if (g.lengthSqr() > 1e-12f) {
        // The 0 and 1 are the intensities of the black and white fallbacks. With intensities 0.2
        // and 0.8, a gradient of (0.5, 0, 0) adds (0.3, 0, 0).
        const float i1 = color1 ? intensity(color1->getTexColor(rc)) : 0.0f;
        const float i2 = color2 ? intensity(color2->getTexColor(rc)) : 1.0f;
        result += g * (i2 - i1);
    }
    return result;
}

}  // namespace

BlendingTextureParams::BlendingTextureParams(int flags) : MappedTextureParams(flags) { addColorPair(*this); }

BlendingTexture3dParams::BlendingTexture3dParams() { addColorPair(*this); }

Blending_Texture::Blending_Texture(QuilPluginDesc* desc, int flags) : MappedTexture(desc, flags) {
    bindColorPair(getParameterList(), &color1, &color2);
}

// Near or beyond an end only one texture is evaluated, so values outside 0-1, infinities included,
// give a pure end colour and are never extrapolated.
AColor Blending_Texture::blendColors(QuilContext& rc, float t) {
    if (t < 0.000001f) return colorOr(color1, rc, opaqueBlack());
    if (t > 0.999999f) return colorOr(color2, rc, opaqueWhite());
    return lerp(colorOr(color1, rc, opaqueBlack()), colorOr(color2, rc, opaqueWhite()), t);
}

AColor Blending_Texture::getColorAtUVW(QuilContext& rc, const Vector& uvw) {
    return blendColors(rc, getBlendValue(uvw, Vector(), 0));
}

AColor Blending_Texture::getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    return blendColors(rc, getBlendValue(uvw, duvw, 0));
}

void Blending_Texture::getColorRange(AColor& min, AColor& max) { pairRange(color1, color2, min, max); }

// A blend value past the float range (0 to a negative exponent) shows the colour it shows in
// blendColors, and has no slope: its bump is the second colour's or the first's, never NaN.
Vector Blending_Texture::getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    const float t = getBlendValue(uvw, duvw, 0);
    // Positive infinity becomes 1, negative infinity and NaN become 0; finite values pass
    // unchanged.
    const float shown = std::isfinite(t) ? t : (t > 0.0f ? 1.0f : 0.0f);
    return blendBump(color1, color2, rc, shown, getBlendGradient(uvw, duvw));
}

// Takes four evaluations, all with the unclamped flag set. A value rising from 0.4 to 0.45 over a
// step of 0.1 gives a slope of 0.5.
Vector Blending_Texture::getBlendGradient(const Vector& p, const Vector& s) {
    const float v0 = getBlendValue(p, s, 1);
    Vector g(getBlendValue(p + Vector(s.x, 0.0f, 0.0f), s, 1) - v0,
             getBlendValue(p + Vector(0.0f, s.y, 0.0f), s, 1) - v0,
             getBlendValue(p + Vector(0.0f, 0.0f, s.z), s, 1) - v0);
    for (int i = 0; i < 3; ++i) {
        if (s[i] != 0.0f) g[i] = g[i] / s[i];
        // Tested after the division, so it catches both infinity minus infinity and a quotient
        // that overflows.
        if (!std::isfinite(g[i])) g[i] = 0.0f;
    }
    return g;
}

Blending_Texture_3d::Blending_Texture_3d(QuilPluginDesc* desc, int flags) : CommonTexture(desc, flags) {
    bindColorPair(getParameterList(), &color1, &color2);
}

// Limiting is the default; the derived class can switch it off through the reference.
float Blending_Texture_3d::blendValue(QuilContext& rc) {
    bool clamp = true;
    const float t = getBlendValue(rc, clamp);
    return clamp ? clamp01(t) : t;
}

AColor Blending_Texture_3d::getColorValid(QuilContext& rc, bool* valid) {
    const float t = blendValue(rc);
    // Tests closeness to each end instead of using an inequality, because an unlimited value such
    // as 1.5 has to reach lerp and extrapolate.
    if (std::fabs(t) < 0.000001f) return colorOr(color1, rc, opaqueBlack());
    if (std::fabs(t - 1.0f) < 0.000001f) return colorOr(color2, rc, opaqueWhite());
    return lerp(colorOr(color1, rc, opaqueBlack()), colorOr(color2, rc, opaqueWhite()), t);
}

void Blending_Texture_3d::getColorBounds(AColor& min, AColor& max) { pairRange(color1, color2, min, max); }

Vector Blending_Texture_3d::getBumpVector(QuilContext& rc, bool* valid) {
    *valid = true;
    // Uses the same limited or unlimited value as the colour, so bump and colour agree on the mix.
    const float t = blendValue(rc);
    return blendBump(color1, color2, rc, t, getBlendGradient(rc));
}
