/*
 * Samples dispersive refraction in two ways that share one routine: dispersedDirection draws the
 * lobe normal and the wavelength, refracts the view and applies the side test. sample then traces
 * at once and adds to the running sum, while sampleDispersion only loads the new context with a
 * ray and colours for its caller. In both, the parent's wavelength decides whether spectral colour
 * is applied, so a path that already has one is not coloured again.
 */
#include "materials/main/core/BlinnDiffractionSampler.h"

#include <cmath>

#include "materials/main/core/Dispersion.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

bool BlinnDiffractionSampler::dispersedDirection(const QuilContext& sc, const QuilContext& spawned, float u1,
                                                 Vector& dir, float& lambda) const {
    // Inverts the lobe's cumulative distribution: with exponent 1 and u1 0.25 the cosine is
    // 0.25^(1/2) = 0.5.
    const float cosTheta = std::pow(u1, 1.0f / (exponent + 1.0f));
    const Vector m = lobeVector(frameU, frameV, frameN, cosTheta, BRDFSampler::getDMCParam(spawned, 1));
    lambda = sc.wavelength != 0.0f
                 ? sc.wavelength
                 : dispersionWavelengthStart + dispersionWavelengthSpan * BRDFSampler::getDMCParam(spawned, 2);
    unsigned char tir;
    getRefractDir(dir, sc.rayDir, m, getDispersionIOR(lambda, ior, abbe), tir);
    const double d = preciseDot(dir, testNormal);
    return sc.backSide ? (d < 0.0) == (tir != 0) : d <= 0.0;
}

void BlinnDiffractionSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u1, int) {
    Vector dir;
    float lambda;
    if (!dispersedDirection(sc, spawned, u1, dir, lambda)) {
        result = Color();
        return;
    }
    spawned.dDdx = spawned.dDdy = Vector();
    spawned.rayProbability = sc.rayProbability;
    Color traced;
    if (sc.wavelength != 0.0f) {
        traced = spawned.traceUnitDir(dir, 0.0, 1e18);
    } else {
        const Color rgb = dispersionWeight(lambda);
        // The weight is scaled only for the trace; without restoring it, a second sample through
        // the same context would compound the colours.
        const Color keptWeight = spawned.rayWeight;
        spawned.wavelength = lambda;
        spawned.rayWeight *= rgb;
        traced = spawned.traceUnitDir(dir, 0.0, 1e18) * rgb;
        spawned.rayWeight = keptWeight;
    }
    result = accumulate(traced);
}

float BlinnDiffractionSampler::sampleDispersion(const QuilContext& sc, QuilContext& newContext, float u1) const {
    Vector dir;
    float lambda;
    if (!dispersedDirection(sc, newContext, u1, dir, lambda)) return 0.0f;
    if (sc.wavelength == 0.0f) {
        newContext.wavelength = lambda;
        newContext.spectralColor = color * dispersionWeight(lambda);
        newContext.filterColor = sc.filterColor * newContext.spectralColor;
    }
    newContext.dDdx = newContext.dDdy = Vector();
    newContext.setRay(sc.secondHitPoint, dir, dir, 0.0, 1e18);
    return 1.0f;
}

}  // namespace QUtils
