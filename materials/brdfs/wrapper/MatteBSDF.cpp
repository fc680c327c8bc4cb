/*
 * Acts as the sampler of one hit and, in matte mode, as its own BRDF. Flagged eval calls build the
 * sums of the current light, multiplyLight rescales them and lightFinished folds them into the
 * totals, so a light counts in the totals only once it is finished. With matte off, eval returns
 * black and getBRDF passes on the base's BRDF if there is a base.
 */
#include "materials/brdfs/wrapper/MatteBSDF.h"

#include <algorithm>

#include "qutils/Fragment.h"
#include "qutils/QuilContext.h"

namespace QUtils {

void clearShadingResult(QuilContext& sc) {
    sc.mtlResult = QuilContext::MaterialResult();
    if (sc.fragment) sc.fragment->reset(1.0f);
}

void MatteBSDF::init(BSDFSampler* baseSampler, int mode, int isMatte, int combination) {
    base = baseSampler;
    traceMode = mode;
    matte = isMatte;
    lightCombination = combination;
    transparency = shadowedSum = unshadowedSum = shadowedTotal = unshadowedTotal = Color();
}

BRDFSampler* MatteBSDF::getBRDF(int side) {
    if (!base || matte) return this;
    return base->getBRDF(side);
}

QuilVolume* MatteBSDF::getVolume(const QuilContext& sc) { return base ? base->getVolume(sc) : nullptr; }

// Returns the light as it came in and scales the caller's copy by the transparency, which init
// sets to black.
Color MatteBSDF::getDiffuseColor(Color& light) {
    if (!matte) return Color();
    const Color original = light;
    light *= transparency;
    return original;
}

Color MatteBSDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
                      int flags) {
    if (!matte) return Color();
    float c = std::max(0.0f, dot(dir, sc.bumpedNormal));
    if (lightCombination) {
        // Power heuristic against a cosine-weighted BRDF sample (density 2c).
        const float p2 = probLight * probLight;
        const float b = 2.0f * c;
        const float denominator = b * b + p2;
        // With c = 0.5 and probLight = 1, b is 1, the weight 1 / (1 + 1) = 0.5 and c becomes 0.25.
        // Two zero densities give weight zero, not a division by zero.
        c *= denominator > 0.0f ? p2 / denominator : 0.0f;
    }
    // Copied before lightColor is scaled in place, since the return value needs the incoming
    // light.
    const Color shadowed = lightColor;
    if (flags & 1) {
        shadowedSum += lightColor * c;
        unshadowedSum += rawColor * c;
    }
    lightColor *= transparency;
    rawColor *= transparency;
    return shadowed * c;
}

void MatteBSDF::multiplyLight(float factor) {
    shadowedSum *= factor;
    unshadowedSum *= factor;
}

void MatteBSDF::lightFinished(int) {
    shadowedTotal += shadowedSum;
    unshadowedTotal += unshadowedSum;
    // Emptied so that the next light does not add this one to the totals again.
    shadowedSum = unshadowedSum = Color();
}

void MatteBSDF::traceForward(QuilContext& sc, int) {
    QuilContext::MaterialResult& result = sc.mtlResult;
    const Color white(1.0f, 1.0f, 1.0f);
    switch (traceMode) {
    case TRACE_OPAQUE:
        result = QuilContext::MaterialResult();
        result.alpha = white;
        break;
    case TRACE_TRANSPARENT:
        result = QuilContext::MaterialResult();
        result.transparency = result.alphaTransparency = white;
        break;
    default:
        clearShadingResult(sc);
        break;
    }
}

}  // namespace QUtils
