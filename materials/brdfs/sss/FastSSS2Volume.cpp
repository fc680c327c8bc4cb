/*
 * Turns a ray segment through the medium into a per-channel transparency exp(-sigmaT * l) and,
 * when prepass->singleScatter is 2, into scattered light integrated along the ray. Each call
 * derives its coefficients into a FastSSS2BSDF on its own stack, so the volume itself holds just
 * the two pointers, which must be set before the first call.
 */
#include "materials/brdfs/sss/FastSSS2Volume.h"

#include <algorithm>
#include <cmath>

#include "framework/plugin/SampleCount.h"
#include "materials/brdfs/sss/BRDFSSS2Complex.h"
#include "materials/brdfs/sss/FastSSS2BSDF.h"
#include "materials/brdfs/sss/SSSPrepassMap.h"
#include "materials/brdfs/sss/SSSSingleScatterSampler.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr int marchRayFlags = 0x1004;

// The length of the segment; for a shadow ray corrected for its refraction at the surface, with
// the factor h it loses there. Total internal reflection passes nothing (factor 0).
double segmentLength(const QuilContext& sc, float ior, float& factor) {
    // For a shadow ray h is the cosine of incidence and q the squared cosine after refraction by
    // Snell's law, so l * h / sqrt(q) is the refracted path to the same depth. With ior 1.5 and h
    // = 0.5, q = 1 - 0.75 / 2.25 = 0.667 and the length becomes 0.61 l. An ior below 1 can push q
    // to 0 or less, which is the total reflection case.
    const double l = (sc.shadePoint - sc.rayOrigin).length();
    factor = 1.0f;
    if (!(sc.rayFlags & QuilContext::RAY_SHADOW)) return l;
    const double h = std::fabs(preciseDot(sc.rayDir, sc.bumpedNormal));
    const double q = 1.0 - (1.0 - h * h) / (double(ior) * ior);
    if (!(q > 0.0)) {
        factor = 0.0f;
        return 0.0;
    }
    factor = float(h);
    return l * h / std::sqrt(q);
}

}  // namespace

void FastSSS2Volume::coefficientsAt(QuilContext& sc, FastSSS2BSDF& block) const {
    Color reflectance, radius;
    plugin->subsurfaceInputs(sc, reflectance, radius);
    float r[3];
    for (int c = 0; c < 3; ++c) r[c] = radius[c] / plugin->getUnitsFactor();
    block.setCoefficients(*prepass, reflectance, r);
}

int FastSSS2Volume::sampleSegment(QuilContext& sc) {
    FastSSS2BSDF block;
    coefficientsAt(sc, block);
    float factor;
    const double l = segmentLength(sc, prepass->ior, factor);
    Color T;
    for (int c = 0; c < 3; ++c) T[c] = float(std::exp(-double(block.sigmaT[c]) * l)) * factor;
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = T;
    sc.mtlResult.alpha = Color(std::max(0.0f, 1.0f - T.r), std::max(0.0f, 1.0f - T.g), std::max(0.0f, 1.0f - T.b));
    sc.mtlResult.color = Color();
    // Shadow rays need no more than the transparency, so they leave here with a black colour and
    // skip the march.
    if (prepass->singleScatter != 2 || (sc.rayFlags & QuilContext::RAY_SHADOW)) return 1;

    QuilContext* march = sc.newSameContext();
    march->rayFlags |= marchRayFlags;
    march->rayOrigin = sc.rayOrigin;
    march->rayDir = sc.rayDir;
    march->rayStart = 0.0;
    march->rayEnd = 1e18;
    // The march point lies on no surface, so all three normals are made to face back along the
    // ray.
    march->bumpedNormal = march->geomNormal = march->smoothNormal = -sc.rayDir;
    // Pre-pass rays and rays at a GI depth above 0 make do with one subdivision; other rays use at
    // least one even if subdivs is 0.
    const int n = (sc.rayType == FastSSS2BSDF::prepassRayType || sc.giDepth > 0) ? 1 : std::max(prepass->subdivs, 1);
    const PhaseFunctionBRDF phase(Color(block.halfSigmaS[0], block.halfSigmaS[1], block.halfSigmaS[2]), *prepass);
    SSSSingleScatterSampler sampler(block.sigmaT, phase, float(sc.hitDistance));
    Color scattered;
    DMCSampler::integrate(scattered, sampler, sc, *march, callSamplesOfSubdivs(n),
                          FastSSS2BSDF::singleScatterSamplerID);
    // The sampler works on the march context during integrate, so it can be released only now.
    sc.releaseContext(march);
    sc.mtlResult.color = scattered;
    return 1;
}

float FastSSS2Volume::getIOR(QuilContext&) { return prepass->ior; }

float FastSSS2Volume::getMaxTransmittance(QuilContext& sc) {
    FastSSS2BSDF block;
    coefficientsAt(sc, block);
    // The least absorbed channel bounds the others: extinctions 1, 2 and 3 give e^-1 = 0.37.
    return std::exp(-block.smallestSigmaT());
}

}  // namespace QUtils
