/*
 * Computes the samples of a point light's shadowed light through a BRDF. Each call of sample picks
 * an emitter point, gets the light's transmission along the ray to it, mixes light and shadow
 * colour accordingly and evaluates the BRDF. Sums for the raw, diffuse and specular channels build
 * up beside the returned colour, and multResult scales them. The sampler keeps pointers to the
 * light and the BRDF, so both must outlive it.
 */
#include "framework/light/SoftPointShadowSampler.h"

#include <algorithm>

#include "framework/light/PhotoPointLight.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

Color clampedComplement(const Color& c) {
    return Color(std::max(0.0f, 1.0f - c.r), std::max(0.0f, 1.0f - c.g), std::max(0.0f, 1.0f - c.b));
}

double dotDouble(const Vector& a, const Vector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

}  // namespace

SoftPointShadowSampler::SoftPointShadowSampler(QuilContext& sc, BRDFSampler& brdf, PhotoPointLight& light,
                                               const Color& filter, const void* extra, unsigned flags,
                                               const Color& lightColor, const Color& shadow)
    : shadowOrigin(light.shadowRayOrigin(sc)),
      light(&light),
      brdf(&brdf),
      filter(filter),
      extra(extra),
      flags(flags),
      lightColor(lightColor),
      shadowColor(shadow),
      hasRaw(light.rawChannelIndices.count() > 0),
      hasDiffuse(light.diffuseChannelIndices.count() > 0),
      hasSpecular(light.specularChannelIndices.count() > 0) {
    if (!light.areaSpeculars)
        lightDir = light.centreDirection(sc);
}

void SoftPointShadowSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int) {
    result = Color();
    float v = 0.0f;
    if (light->softShadows)
        v = spawned.getSamplingValue(1);
    else
        u = 0.0f;
    float weight = 1.0f;
    const Vector d = light->getLightPoint(sc, shadowOrigin, u, v, &weight, extra);
    const Vector& normal = light->bumpedBelowSurfaceCheck ? sc.bumpedNormal : sc.geomNormal;
    if (dotDouble(d, normal) < 1e-6)
        return;
    const float length = d.length();
    // The length divides d below and in transmission, so vectors close to zero stop here.
    if (length < 1e-6f)
        return;

    const Color t = transmission(sc, spawned, d, length, weight);
    const unsigned fl = light->contributionFlagsFor(sc);
    Color unshadowed = lightColor * filter;
    Color shaded = (lightColor * t + shadowColor * clampedComplement(t)) * filter;
    const Vector h = light->areaSpeculars ? d / length : lightDir;
    // The raw channel takes the shaded light times the cosine at the bumped normal, with no BRDF
    // involved.
    if (hasRaw)
        raw += shaded * std::max(0.0f, dot(sc.bumpedNormal, h));
    if (!light->separateContributions)
        result = brdf->eval(sc, h, shaded, unshadowed, 1e18f, int(fl));
    else
        result = evalSeparately(sc, h, shaded, unshadowed, fl);
}

Color SoftPointShadowSampler::transmission(const QuilContext& sc, QuilContext& spawned, const Vector& d,
                                           float length, float weight) {
    if (!light->tracesShadows(sc, flags))
        return Color(1.0f, 1.0f, 1.0f);
    // The distance covered is weight * length: with a length of 10 and a weight of 0.5 it is 5.
    // The trace below gets the weight alone, because its vector d is not normalised.
    setReflectDerivs(sc, spawned, d / length, 2, weight * length);
    spawned.traceUnitRay(shadowOrigin, d, 0.0, double(weight));
    return clampedComplement(spawned.shadowOpacity);
}

// Evaluates the BRDF once per contribution, so each can have its own factor and channel. The
// diffuse and specular sums grow only on this path; with neither flag set the result is black.
Color SoftPointShadowSampler::evalSeparately(const QuilContext& sc, const Vector& h, const Color& shaded,
                                             const Color& unshadowed, unsigned fl) {
    Color sum;
    if (fl & LIGHT_DIFFUSE) {
        const float k = light->diffuseContribution;
        // This local raw is the scaled unshadowed colour and hides the member of the same name
        // that sample adds to.
        Color lit = shaded * k, raw = unshadowed * k;
        const Color part = brdf->eval(sc, h, lit, raw, 1e18f, LIGHT_DIFFUSE);
        sum += part;
        if (hasDiffuse)
            diffuse += part;
    }
    if (fl & LIGHT_SPECULAR) {
        const float k = light->specularContribution;
        Color lit = shaded * k, raw = unshadowed * k;
        const Color part = brdf->eval(sc, h, lit, raw, 1e18f, LIGHT_SPECULAR);
        sum += part;
        if (hasSpecular)
            specular += part;
    }
    return sum;
}

// The channel sums must get the same weight as the BRDF's light, or they would no longer match the
// main result. After four samples, a weight of 0.25 turns each sum into a mean.
void SoftPointShadowSampler::multResult(float weight) {
    brdf->multiplyLight(weight);
    if (hasRaw)
        raw *= weight;
    if (hasDiffuse)
        diffuse *= weight;
    if (hasSpecular)
        specular *= weight;
}

}  // namespace QUtils
