// The layered BRDF under light samples: diffuse, highlight and the glossy light through the
// back, the light multipliers and sums behind the light channels, and what shadow rays pass.
#include <algorithm>
#include <cmath>

#include "materials/main/core/LayerRays.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialSettings.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

namespace {

// Glossiness at or above this adds no light multiplier of its own (a sharp layer).
constexpr float sharpLightGlossiness = 0.999999f;

// Falls back to the default settings when the context yields none, so callers can read the result
// without a null test.
const MaterialSettings& settingsOf(const QuilContext& sc) {
    const MaterialSettings* settings = getMaterialSettings(sc);
    return settings ? *settings : MaterialSettings::defaults();
}

// The direction a shadow ray takes through the surface at normal n (facing the side the ray
// came from when d = v.n < 0) with index ior: false for a total internal reflection.
bool shadowRefraction(const Vector& v, const Vector& n, float ior, Vector& t) {
    // For unit vectors the length of x is the sine of the incidence angle, and cross(x, n) is the
    // part of v that lies in the surface.
    const Vector x = cross(n, v);
    const float len2 = dot(x, x);
    // Near perpendicular incidence (sine below 0.001) the ray goes straight on, which also keeps
    // the division by len below away from zero.
    if (len2 < 1e-6f) {
        t = v;
        return true;
    }
    const float d = dot(v, n);
    const float len = std::sqrt(len2);
    // With ior 1.5, a sine of 0.6 becomes 0.4 on entering (d < 0), while on leaving 0.8 becomes
    // 1.2, a total internal reflection.
    float sine = d >= 0.0f ? len * ior : len / ior;
    float cosine;
    if (sine <= 1.0f) {
        cosine = std::sqrt(1.0f - sine * sine);
        if (d < 0.0f) cosine = -cosine;
    } else if (d >= 0.0f) {
        return false;
    } else {
        // Entering with an ior below 1 can also push the sine past 1. This case never fails but
        // takes a fixed grazing direction, still of unit length: 0.95² + 0.31225² = 1.
        sine = 0.95f;
        cosine = -0.31224993f;
    }
    t = normalize(n * cosine + cross(x, n) / len * sine);
    return true;
}

}  // namespace

Color LayeredBRDFBase::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                            float probLight, int flags) {
    const LayeredBRDFParams& p = params;
    const float c = float(std::max(0.0, preciseDot(dir, p.normal)));
    Color result;
    if (flags & 1) result = p.diffuseWeight * diffuseFactor(dir, probLight);
    if ((flags & 2) && !(sc.rayFlags & 0x200)) {
        result += specularHilight(sc, dir, c, probLight);
        result += glossyBackLight(dir, probLight);
    }
    // The layers take the light at full strength, so this has to come before the transparency dims
    // lightColor for the caller.
    result *= lightColor;
    lightColor *= p.transparency;
    rawColor *= p.transparency;
    lightSum += result;
    return result;
}

float LayeredBRDFBase::diffuseFactor(const Vector& dir, float probLight) const {
    const float c = float(std::max(0.0, preciseDot(dir, params.normal)));
    // A light at or behind the horizon lights nothing, whatever the roughness (0^0 would
    // count it as 1 at roughness 1).
    if (c <= 0.0f) return 0.0f;
    const float r = params.roughness;
    // Roughness 0 gives plain c, roughness 1 a constant 0.5 above the horizon; c = 0.5 at
    // roughness 0.5 gives 0.707 * 0.75 = 0.53.
    float w = std::pow(c, 1.0f - r) * (2.0f - r) * 0.5f;
    if (lightMisWeights) w *= lightSampleWeight(probLight, 2.0f * c);
    return w;
}

Color LayeredBRDFBase::specularHilight(const QuilContext& sc, const Vector& dir, float cosLight, float probLight) {
    if (!hilightGlossy) return Color();
    if ((sc.rayFlags & QuilContext::RAY_GI) && !settingsOf(sc).gi.reflectCaustics) return Color();
    return evalHilight(cosLight, dir, probLight);
}

Color LayeredBRDFBase::glossyBackLight(const Vector& dir, float probLight) const {
    const LayeredBRDFParams& p = params;
    // With refractAffectShadows set, getTransparency is the place that can let light through the
    // refraction, so the lobe adds nothing here.
    if (!p.backSide || p.internalReflection || !refractGlossy || p.refractWeight.intensity() <= 1e-6f ||
        p.refractAffectShadows)
        return Color();
    const double cs = preciseDot(dir, p.normal);
    if (cs <= 0.0) return Color();
    const float e = refractExponent;
    // The factor (e + 1) / 2 makes 2k average 1 over the hemisphere around refractDir, the same
    // scale as the 2c of the diffuse share.
    float k = std::pow(std::max(0.0f, float(preciseDot(dir, refractDir))), e) * (e + 1.0f) * 0.5f;
    // The fade is continuous, 1 at a cosine of 0.1 and one half at 0.05, and it precedes the
    // weighting, so the density 2k is faded too.
    if (cs < 0.1) k *= float(cs) * 10.0f;
    k *= lightSampleWeight(probLight, 2.0f * k);
    return p.refractWeight * k;
}

Color LayeredBRDFBase::finishHilight(float d, float cosLight, float probLight, bool soften) const {
    const float t = params.hilightSoften;
    // With hilightSoften 0.2, a cosine of 0.05 keeps a quarter of d; testing t > 0 first avoids a
    // division by zero.
    if (soften && t > 0.0f && cosLight < t) d *= std::max(0.0f, cosLight) / t;
    d *= lightSampleWeight(probLight, 2.0f * d);
    return params.reflectWeight * d;
}

// Clearing lightSum here confines multiplyLight to the samples evaluated since the previous call,
// so any scaling must happen before this one.
void LayeredBRDFBase::lightFinished(int final) {
    lightTotal += lightSum;
    lightSum = Color();
    if (final) addToLightChannels(*context, lightTotal);
}

void LayeredBRDFBase::addToLightChannels(QuilContext& sc, const Color& c) const {
    const Table<int>* channels = params.sharedTable;
    if (!channels || !sc.channelWriter) return;
    for (int i = 0; i < channels->count(); ++i) sc.channelWriter->writeColor((*channels)[i], c);
}

Color LayeredBRDFBase::getDiffuseColor(Color& mult) {
    const Color result = params.diffuseWeight * mult;
    mult *= params.transparency;
    return result;
}

Color LayeredBRDFBase::getLightMult(Color& mult) {
    const LayeredBRDFParams& p = params;
    Color s = p.diffuseWeight;
    // The highlight's glossiness decides, not the reflection's, because eval applies reflectWeight
    // to lights only through the highlight.
    if (p.hilightGlossiness < sharpLightGlossiness) s += p.reflectWeight;
    if (p.refractGlossiness < sharpLightGlossiness) s += p.refractWeight;
    const Color result = s * mult;
    mult *= p.transparency;
    return result;
}

// Works from the record's filled colours and the context's ray and normal, not from the layer
// weights setupSide leaves.
Color LayeredBRDFBase::getTransparency(const QuilContext& sc) {
    const LayeredBRDFParams& p = params;
    if (!(sc.rayFlags & QuilContext::RAY_SHADOW) || !p.refractAffectShadows || settingsOf(sc).caustics.on)
        return p.transparency;
    Color f = p.reflectionColor;
    if (p.fresnel) {
        // shadowRefraction tells entering from leaving by the sign of rayDir . n, hence the
        // negated normal on back hits.
        const Vector n = sc.backSide ? -sc.bumpedNormal : sc.bumpedNormal;
        Vector t;
        // On a total internal reflection f stays the full reflection colour, as if the Fresnel
        // factor were 1.
        if (shadowRefraction(sc.rayDir, n, p.fresnelIOR, t))
            f *= std::min(1.0f, std::max(0.0f, fresnelReflectance(sc.rayDir, n, t, p.fresnelIOR)));
    }
    // Energy mode 0 works on the colour of f; other modes use one grey factor, so an intensity of
    // 0.3 leaves 0.7 in every channel.
    const Color k = p.energyMode == 0 ? passedLight(f) : Color(1.0f, 1.0f, 1.0f) * (1.0f - f.intensity());
    return p.refractionColor * k * passedLight(p.transparency) + p.transparency;
}

}  // namespace QUtils
