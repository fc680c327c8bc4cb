/*
 * Blends an image over a default texture by a single number per point, the image's share. Colour
 * and bump both start by finding coordinates, then get the share from the tile edges, the colour
 * key and the mask, and use it to pick the default, the image or a mix. Both paths take the share
 * from the same helper, so relief and colour change over at the same places. Output adjustments
 * come last, and points that show only the default skip them.
 */
#include "textures/maya/placement/TexStencil.h"

#include <algorithm>
#include <cmath>

#include "qutils/MappedSurface.h"
#include "qutils/QuilContext.h"
#include "textures/single/common/ColorHSV.h"
#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/single/common/ColorInputs.h"

namespace QUtils {

namespace {

using mayanodes::midGrey;
using mayanodes::opaqueBlack;
using mayanodes::white;

// Shares below this, negative ones included, count as no image; from fullShare up the default
// colour is not evaluated at all.
constexpr float noShare = 1e-6f;
constexpr float fullShare = 0.999999f;

void joinRange(AColor& lo, AColor& hi, const AColor& otherLo, const AColor& otherHi) {
    for (int k = 0; k < 3; ++k) {
        lo.color[k] = std::min(lo.color[k], otherLo.color[k]);
        hi.color[k] = std::max(hi.color[k], otherHi.color[k]);
    }
    lo.alpha = std::min(lo.alpha, otherLo.alpha);
    hi.alpha = std::max(hi.alpha, otherHi.alpha);
}

// Distance of a tile coordinate to the nearest edge of its tile. The fraction is taken with
// floor, so that tiles below 0 measure it as those above do (a truncated fraction is negative
// there, which gave those tiles no image at all with any edge blend).
float edgeDistance(float x) {
    const float f = x - std::floor(x);
    // For x = -0.25 the floor is -1, the fraction 0.75 and the distance 0.25.
    return f <= 0.5f ? f : 1.0f - f;
}

}  // namespace

TexStencilParams::TexStencilParams() {
    addParamTexture("image", -1, "The texture that is used as a stencil");
    addParamTextureFloat("mask", -1, "Represents the Stencil\x92s transparency");
    addParamBool("key_masking", false, -1,
                 "If true, selects the areas in the texture similar to or equal to the Color Key and masks them out");
    addParamBool("positive_key", false, -1,
                 "If true, inverts the Chroma Key mask(only the colors specified in the Color Key and HSV Range are "
                 "displayed)");
    addParamTexture("color_key", -1, "The color to be masked in the texture");
    addParamTextureFloat("hue_range", -1, "The range of hues centered on the Color Key color which are also masked");
    addParamTextureFloat("sat_range", -1,
                         "The range of saturations centered on the Color Key color which are also masked");
    addParamTextureFloat("val_range", -1, "The range of values centered on the Color Key color which are also masked");
    addParamTexture("default_color", -1, "Represents the texture that is underneath");
    addParamFloat("edge_blend", 0.0f, -1, "Controls the sharpness of the texture edges.");
    addParamPlugin("uvwgen", TextureInterfaceIDs::UVWGen, -1, "UVWGen from which the uvw coordinates will be taken");
}

// Each name bound here has to match one added in TexStencilParams. The bool parameters land in int
// members.
TexStencil::TexStencil(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("image", &image);
    params->setParamCache("mask", &mask);
    params->setParamCache("key_masking", &keyMasking);
    params->setParamCache("positive_key", &positiveKey);
    params->setParamCache("color_key", &colorKey);
    params->setParamCache("hue_range", &hueRange);
    params->setParamCache("sat_range", &satRange);
    params->setParamCache("val_range", &valRange);
    params->setParamCache("default_color", &defaultColor);
    params->setParamCache("edge_blend", &edgeBlend);
    params->setParamCache("uvwgen", &uvwGen);
}

// The ramp is 0.45e wide. With e = 0.2, w is 0.09 and r is 0.1: a point 0.045 from one edge and
// far from the other gets 0.5. Near a corner the distance to the point (r, r) is used instead, so
// at du = dv = 0.05 it is 0.0707 and the factor about 0.33. Both formulas give du / w where dv
// reaches r, so no seam shows.
float TexStencil::edgeFactor(float u, float v, float e) {
    if (e <= 1e-6f) return 1.0f;
    const float du = edgeDistance(u), dv = edgeDistance(v);
    const float k = 0.5f * e;
    const float q = 0.1f * k;
    const float w = k - q;  // the ramp's width
    const float r = w + q;
    if (du < r && dv < r) {
        const float d2 = (du - r) * (du - r) + (dv - r) * (dv - r);
        if (d2 <= q * q) return 1.0f;
        const float d = std::sqrt(d2);
        return d > r ? 0.0f : (r - d) / w;
    }
    const float n = std::min(du, dv);
    return w > n ? n / w : 1.0f;
}

bool TexStencil::stencilUV(QuilContext& rc, float& u, float& v) {
    // A connected generator decides alone: if it reports invalid coordinates, the surface's own
    // are not tried.
    if (uvwGen) {
        bool valid = true;
        const Vector uvw = uvwGen->getUVW(rc, &valid);
        u = uvw.x;
        v = uvw.y;
        return valid;
    }
    auto* surface = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID));
    if (!surface) return false;
    const Vector uvw = surface->getUVW(rc, 0);
    u = uvw.x;
    v = uvw.y;
    return true;
}

// Returns true where the image is to be hidden. All three differences must be within tolerance to
// match, and positive_key swaps which side is hidden. Hues 60 and 90 differ by 30 / 360, so they
// match from a hue_range of about 0.084.
bool TexStencil::keyMasks(QuilContext& rc) {
    const ColorHSV key = rgbToHSV(colorOr(colorKey, rc, white).color);
    const ColorHSV img = rgbToHSV(colorOr(image, rc, white).color);
    // Hues are compared without wrapping round 360 degrees.
    const bool matches = std::fabs(key.h - img.h) / 360.0f <= floatOr(hueRange, rc, 0.0f) &&
                         std::fabs(key.s - img.s) <= floatOr(satRange, rc, 0.0f) &&
                         std::fabs(key.v - img.v) <= floatOr(valRange, rc, 0.0f);
    return matches != (positiveKey != 0);
}

float TexStencil::imageShare(QuilContext& rc, float u, float v) {
    const float a = edgeFactor(u, v, edgeBlend);
    // The edge factor is at most 1, so this is never above 0 and callers fall back to the default.
    // The mask is not read then.
    if (keyMasking && keyMasks(rc)) return a - 1.0f;
    const float m = floatOr(mask, rc, 0.0f);
    return m >= 1e-6f ? a - m : a;
}

AColor TexStencil::defaultColorAt(QuilContext& rc) { return colorOr(defaultColor, rc, opaqueBlack); }

AColor TexStencil::composeColor(QuilContext& rc) {
    float u = 0.0f, v = 0.0f;
    if (!stencilUV(rc, u, v)) {
        TextureInterface* fallback = noUVWColorTexture();
        return fallback ? fallback->getTexColor(rc) : midGrey;
    }
    const float t = imageShare(rc, u, v);
    // Returned before the adjustments below, which is why getTexColorBounds has to join the
    // default's range again.
    if (t < noShare) return defaultColorAt(rc);
    AColor c = colorOr(image, rc, white);
    if (t < fullShare) c = c * t + defaultColorAt(rc) * (1.0f - t);

    if (rc.rayFlags & QuilContext::RAY_RAW_COLOR) {
        // Raw colours are negated, not taken from 1: 0.2 becomes -0.2. Alpha stays, and no other
        // adjustment is applied.
        if (adjustments().invert) c.color = Color(0.0f - c.color.r, 0.0f - c.color.g, 0.0f - c.color.b);
        return c;
    }
    // A copy, so that forcing the order here leaves the node's own settings alone.
    CommonAdjustments mayaOrder = adjustments();
    mayaOrder.compatibility = COMPATIBILITY_MAYA;
    applyColorAdjustments(mayaOrder, rc, c);
    return c;
}

AColor TexStencil::getTexColor(QuilContext& rc) {
    return resultCache().getOrCompute(rc, [&] { return composeColor(rc); });
}

void TexStencil::getColorBounds(AColor& min, AColor& max) {
    AColor lo, hi;
    mayanodes::colorRangeOr(image, white, min, max);
    mayanodes::colorRangeOr(defaultColor, opaqueBlack, lo, hi);
    joinRange(min, max, lo, hi);
}

void TexStencil::getTexColorBounds(AColor& min, AColor& max) {
    // The base class deals with the adjusted range; the default's plain range is joined afterwards
    // because composeColor can return that colour unadjusted.
    CommonTexture::getTexColorBounds(min, max);
    AColor lo, hi;
    mayanodes::colorRangeOr(defaultColor, opaqueBlack, lo, hi);
    joinRange(min, max, lo, hi);
}

Vector TexStencil::getTexBumpVector(QuilContext& rc) {
    const Vector zero(0.0f, 0.0f, 0.0f);
    float u = 0.0f, v = 0.0f;
    if (!stencilUV(rc, u, v)) return zero;
    const float t = imageShare(rc, u, v);
    // Evaluated before the share is tested, since both the early return and the mix need it.
    const Vector defaultBump = defaultColor ? defaultColor->getTexBumpVector(rc) : zero;
    if (t < noShare) return defaultBump;
    const Vector imageBump = image ? image->getTexBumpVector(rc) : zero;
    Vector b = t < fullShare ? imageBump * t + defaultBump * (1.0f - t) : imageBump;

    const CommonAdjustments& adjust = adjustments();
    if (adjust.invert) b = -b;
    if (adjust.colorMult) {
        const float imageIntensity = image ? image->getTexColor(rc).color.intensity() : 1.0f;
        const float multIntensity = adjust.colorMult->getTexColor(rc).color.intensity();
        // The product rule: the slope of image times multiplier is each one's slope weighted by
        // the other's intensity. A missing image counts as intensity 1, in line with the white
        // used for its colour.
        b = adjust.colorMult->getTexBumpVector(rc) * imageIntensity + b * multIntensity;
    }
    return b;
}

}  // namespace QUtils
