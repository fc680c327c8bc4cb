/*
 * Turns a hit's reflectance and scatter radius into scattering coefficients and shades the hit
 * with them. initSSS has to run first: it chooses between the cheap Lambert path and the full one,
 * fills the coefficients and clears the light sums. Direct light then arrives through eval and
 * gathers in lightAccum until lightFinished moves it to lightTotal. traceForward adds the
 * scattered and indirect light by way of shade and writes lightTotal to the render channel, so the
 * lights should be finished by then. Shadow rays bypass this and ask getTransparency.
 */
#include "materials/brdfs/sss/FastSSS2BSDF.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/sss/SSSLightMapSampler.h"
#include "materials/brdfs/sss/SSSPrepassMap.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/IrradianceMap.h"
#include "qutils/LightManager.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

namespace {

// The highest reduced albedo a hit takes: at 1 the reduced extinction is infinite.
constexpr float maxAlbedoPrime = 0.999999f;
// A hit whose ray carries any of these bits takes the Lambert path.
constexpr int secondaryRayFlags = 0x40030;

float mean(const float* v) { return (v[0] + v[1] + v[2]) / 3.0f; }
float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// The blur radius of the hit's footprint: 2 blur 2^-rate times the larger position differential.
// A rate below -1023 counts as -1023: 2^1023 is the largest power of two a double holds.
double blurRadius(const QuilContext& sc, float blur, int rate) {
    const double footprint = std::sqrt(double(std::max(sc.dPdx.lengthSqr(), sc.dPdy.lengthSqr())));
    // With blur 1.2, rate -1 and a footprint of 0.01 this gives 2 x 1.2 x 2 x 0.01 = 0.048.
    return 2.0 * blur * std::ldexp(1.0, -std::max(rate, -1023)) * footprint;
}

}  // namespace

void FastSSS2BSDF::initSSS(const QuilContext& sc, const SSSPrepassMap& profile, const Color& refl,
                           const Color& radius, float unitsFactor, int rate, QuilVolume* vol) {
    prepass = &profile;
    reflectance = refl;
    const double rb = blurRadius(sc, profile.blur, rate);
    float r[3];
    // Stays at this huge value when no channel has a radius, so the enlargement below is skipped
    // and never divides by zero.
    float rmin = 1e18f;
    for (int c = 0; c < 3; ++c) {
        r[c] = radius[c] / unitsFactor;
        // The negated test also turns a NaN radius into 0.
        if (!(r[c] > 0.0f)) r[c] = 0.0f;  // a channel without a radius scatters nothing
        if (r[c] != 0.0f && r[c] < rmin) rmin = r[c];
    }
    float k = 1.0f;
    // Radii narrower than the footprint are too fine for the pre-pass samples, so they grow
    // together and keep their ratios. Radii 0.01 and 0.03 with rb 0.04 become 0.04 and 0.12, and k
    // is 0.25: the share left to the tree, while eval shades the other 0.75 locally.
    if (rb > rmin) {
        k = float(rmin / rb);
        const double grow = rb / rmin;  // the smallest radius becomes rb
        for (float& ri : r) ri = ri != 0.0f ? float(ri * grow) : 0.0f;
    }
    // Needs the enlarged radii, since the extinctions are derived from them.
    setCoefficients(profile, refl, r);
    backSide = sc.backSide;
    volume = vol;
    lightAccum = lightTotal = Color();
    // Hits not seen directly by a camera ray count as secondary too, whatever their other flags.
    secondary = (sc.rayFlags & secondaryRayFlags) || sc.giDepth > 0 || !(sc.rayFlags & QuilContext::RAY_CAMERA);
    for (float& b : blurFactor) b = 1.0f;
    if (secondary || sc.rayType == prepassRayType) {
        color = reflectance;
    } else {
        // Just the final render uses k; secondary and pre-pass hits keep the factor 1 set above.
        for (float& b : blurFactor) b = k;
        const float F = profile.singleScatterFresnel;
        for (int c = 0; c < 3; ++c)
            color[c] = (profile.singleScatter >= 1 ? singleAlbedo[c] * F : 0.0f) + (profile.scatterGI ? 0.0f : rd[c]);
    }
    roughness = 0.0f;
    QuilGlobalLightManager* lights = getLightManager(sc);
    misWeights = lights ? lights->weightsLightSamples(sc) : 0;
    doubleSided = 1;
    normal = sc.bumpedNormal;
}

void FastSSS2BSDF::setCoefficients(const SSSPrepassMap& profile, const Color& refl, const float* r) {
    const float A = profile.fresnelA, g = profile.phaseG;
    for (int c = 0; c < 3; ++c) {
        // A radius of 0.001 or less gives zero extinction, which carries through to zero
        // scattering and absorption and a single albedo of 1; rd depends on the albedo alone and
        // keeps its value.
        sigmaTr[c] = r[c] > 0.001f ? 1.0f / r[c] : 0.0f;
        const float a = std::min(profile.albedoFor(refl[c], c), maxAlbedoPrime);
        albedoPrime[c] = a;
        // The ratio of effective to reduced extinction. With a = 0.97, s is 0.3; a radius of 0.5
        // then gives sigmaTr 2, sigmaTPrime 6.67, sigmaSPrime 6.47 and sigmaA 0.2.
        const float s = std::sqrt(3.0f * (1.0f - a));
        sigmaTPrime[c] = sigmaTr[c] / s;
        sigmaSPrime[c] = a * sigmaTPrime[c];
        sigmaA[c] = (1.0f - a) / a * sigmaSPrime[c];
        rd[c] = 0.5f * a * (1.0f + std::exp(-(4.0f / 3.0f) * A * s)) * std::exp(-s);
        diffusion[c] = sigmaTPrime[c] > 0.001f ? 1.0f / (3.0f * sigmaTPrime[c]) : 0.0f;
        // Undoes the reduction by the mean cosine g: at g 0.5 the real scattering is twice the
        // reduced one. g has to stay below 1.
        const float sigmaS = sigmaSPrime[c] / (1.0f - g);
        sigmaT[c] = sigmaA[c] + sigmaS;
        singleAlbedo[c] = sigmaT[c] > 0.001f ? sigmaS / sigmaT[c] : (sigmaS < 0.001f ? 1.0f : 0.0f);
        halfSigmaS[c] = sigmaS * 0.5f;
        // The depth of the real source, one reduced mean free path (0.15 for sigmaTPrime 6.67);
        // the virtual source zv lies 4 A x diffusion further from the surface.
        zr[c] = 3.0f * diffusion[c];
        zv[c] = (3.0f + 4.0f * A) * diffusion[c];
    }
}

Color FastSSS2BSDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                         float probLight, int flags) {
    if (secondary) return DiffuseBRDF_roughness::eval(sc, dir, lightColor, rawColor, probLight, flags);
    const double c = preciseDot(sc.bumpedNormal, dir);
    // Returns before the light colours are cleared, so a light below the surface or without bit 0
    // leaves them as they were.
    if (!(flags & 1) || c < 0.0) return Color();
    Color term;
    if (prepass->singleScatter == 1 && !singleScatterTerm(sc, dir, c, lightColor, term)) return Color();
    // Adds the Lambert share 1 - k that the enlarged radius took from the tree; shadeFinal scales
    // the tree's result by k to match.
    if (mean(blurFactor) < 0.999999f)
        for (int i = 0; i < 3; ++i) term[i] += rd[i] * float(c) * lightColor[i] * (1.0f - blurFactor[i]);
    if (misWeights) term *= lightSampleWeight(probLight, float(2.0 * c));
    // Summed apart from the returned value so that multiplyLight can still scale this light before
    // lightFinished adds it to the total.
    lightAccum += term;
    lightColor = rawColor = Color();
    return term;
}

void FastSSS2BSDF::traceForward(QuilContext& sc, int trace) {
    // Shadow rays and hits that contribute next to nothing skip the costly scattering and return
    // opaque black.
    if (mean(sc.filterColor) < 1e-6f || (sc.rayFlags & QuilContext::RAY_SHADOW)) {
        setOpaqueResult(sc, Color());
        return;
    }
    const Color result = shade(sc, trace);
    setOpaqueResult(sc, result);
    // Direct light alone; shadeFinal has already sent the scattered part to the same channel.
    writeChannel(sc, lightTotal);
}

Color FastSSS2BSDF::getTransparency(const QuilContext& sc) {
    if (!(sc.rayFlags & QuilContext::RAY_SHADOW)) return Color();
    const Color clear(1.0f, 1.0f, 1.0f);
    // Entering light is stopped at the front side unless mode 2 has a volume to carry it on, and
    // in the pre-pass it is stopped in either case.
    if (!backSide)
        return prepass->singleScatter == 2 && sc.rayType != prepassRayType && volume ? clear : Color();
    if (volume) return clear;
    // The path inside, corrected for the refraction of the shadow ray at the surface.
    const double l = (sc.shadePoint - sc.rayOrigin).length();
    const double h = std::fabs(preciseDot(sc.rayDir, sc.bumpedNormal));
    const double eta = prepass->ior;
    // Snell's law gives q as the squared cosine of the refracted ray. At h 0.6 and an IOR of 1.5,
    // q is 1 - 0.64 / 2.25 = 0.716, so the path l shortens to about 0.71 l.
    const double q = 1.0 - (1.0 - h * h) / (eta * eta);
    if (!(q > 0.0)) return Color();  // total internal reflection: no light leaves
    const double length = l * h / std::sqrt(q);
    Color t;
    for (int c = 0; c < 3; ++c) t[c] = float(h * std::exp(-double(sigmaT[c]) * length));
    return t;
}

Color FastSSS2BSDF::shade(QuilContext& sc, int trace) {
    if (secondary) {
        Color result = trace ? reflectance * sc.evalDiffuse() : Color();
        if (prepass->singleScatter == 2 && volume) {
            Color S, G;
            computeSingleScattering(sc, trace, S, G);
            result += S + G;
        }
        sc.mtlResult.color = result;
        return result;
    }
    return sc.rayType == prepassRayType ? shadePrepass(sc, trace) : shadeFinal(sc, trace);
}

Color FastSSS2BSDF::shadeFinal(QuilContext& sc, int trace) {
    Color S, G;
    computeSingleScattering(sc, trace, S, G);
    Color M;
    const float maxBlur = std::max(blurFactor[0], std::max(blurFactor[1], blurFactor[2]));
    const float maxRd = std::max(rd[0], std::max(rd[1], rd[2]));
    // Back sides, black reflectances and fully blurred hits skip the tree walk, and M stays black.
    if (maxBlur > 1e-6f && maxRd > 0.001f && !backSide) {
        if (prepass->scatters()) M = lookupMultipleScattering(sc);
        for (int c = 0; c < 3; ++c) M[c] *= blurFactor[c];
    }
    // With scatterGI off, indirect light is shaded locally here.
    if (!prepass->scatterGI) G += Color(rd[0], rd[1], rd[2]) * sc.evalDiffuse();
    writeChannel(sc, S + M);
    return S + M + G;
}

Color FastSSS2BSDF::shadePrepass(QuilContext& sc, int trace) {
    const int savedFlags = sc.rayFlags;
    // The map lookups run with the two lowest ray flags replaced by 2. The saved flags have to be
    // back before evalDiffuse below.
    sc.rayFlags = (sc.rayFlags & ~3) | 2;
    Color Ef;
    const SSSLightMap& lightMap = prepass->lightMap;
    IrradianceMap* map = lightMap.mapIndex != -1 ? getIrradianceMap(sc, lightMap.mapIndex) : nullptr;
    if (map && !backSide) {
        if (prepass->frontScatter) {
            SSSLightMapSampler sampler(trace, sc, reflectance, prepass->scatterGI);
            Ef = map->lookup(sc, sampler, 0.0f, sc.filterColor, 0);
        }
        if (prepass->backScatter) {
            // Follows the view ray through the object to light it from behind. The lookup counts
            // only where the ray meets a back side, meaning it leaves through the far wall; a miss
            // or a front side adds nothing.
            QuilContext* exit = sc.newSameContext();
            exit->traceRay(sc.shadePoint, sc.rayDir, 0.0, 1e18, exit->skipTag);
            if (exit->hitInfo.hitID != 0 && exit->backSide) {
                SSSLightMapSampler sampler(trace, *exit, reflectance, prepass->scatterGI);
                Ef += map->lookup(*exit, sampler, 0.0f, exit->filterColor, 0);
            }
            sc.releaseContext(exit);
        }
    }
    sc.rayFlags = savedFlags;
    // Light at the hit itself, added to the map's irradiance before both are scaled by rd.
    const Color E = sc.evalDiffuse();
    Color S, G;
    computeSingleScattering(sc, trace, S, G);
    return (Ef + E) * Color(rd[0], rd[1], rd[2]) + S;
}

void FastSSS2BSDF::writeChannel(QuilContext& sc, const Color& c) const {
    if (sc.channelWriter) sc.channelWriter->writeColor(subsurfaceChannel, c);
}

}  // namespace QUtils
