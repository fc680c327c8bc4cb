/*
 * Produces the light samples of a directional light at one shading point. init comes first: it
 * evaluates the light there and clears the sums. sampleLight then stores the BRDF sampler and
 * settles the flags that the later steps branch on. sample picks a direction on the disc, traces a
 * shadow ray where one is needed, mixes light and shadow colour and passes them through the BRDF.
 * Raw, diffuse and specular sums build up beside the returned colour, and multResult scales them
 * together with the BRDF's result.
 */
#include "lights/point/mayadirect/SoftShadowSampler.h"

#include <algorithm>
#include <cmath>

#include "framework/plugin/SampleCount.h"
#include "lights/point/mayadirect/MayaDirectLight.h"
#include "qutils/LightingSettings.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

Color clampedComplement(const Color& c) {
    return Color(std::max(0.0f, 1.0f - c.r), std::max(0.0f, 1.0f - c.g), std::max(0.0f, 1.0f - c.b));
}

}  // namespace

void SoftShadowSampler::init(MayaDirectLight* owner, QuilContext& sc) {
    light = owner;
    brdf = nullptr;
    owner->evaluateState(sc, state, surface);
    dir = normalize(state.frame.m.f[2]);
    const Vector& n = sc.bumpedNormal;
    // The bias follows the side the light is on: when the normal points away from dir it is
    // negated, so the shadow ray starts on the lit side of the surface.
    const float bias = dot(n, dir) < 0.0f ? -owner->shadowBias : owner->shadowBias;
    shadowOrigin = sc.shadePoint + n * bias;
    // A diffuse or specular channel needs its part alone, so sample then evaluates the BRDF once
    // per part instead of once for both.
    splitContributions = owner->diffuseChannelIndices.count() > 0 || owner->specularChannelIndices.count() > 0;
    rawSum = diffuseSum = specularSum = Color();
}

int SoftShadowSampler::getNumSamples(const QuilContext& sc) {
    if (!light->softShadows)
        return 0;
    if (sc.rayType == QuilContext::RAY_TYPE_NO_SOFT_SHADOWS && !(sc.rayFlags & QuilContext::RAY_KEEP_SOFT_SHADOWS))
        return 0;
    return callSamplesOfSubdivs(light->shadowSubdivs);
}

QuilContext* SoftShadowSampler::sampleLight(QuilContext& sc, BRDFSampler* brdfSampler, int* sampleHandle,
                                            unsigned* flagsWord) {
    if (!light->enabled)
        return nullptr;
    brdf = brdfSampler;
    QuilContext* spawned = sc.newSpawnContext(light->softShadows ? 2 : 1, state.lightColor, 8, sc.bumpedNormal);
    *sampleHandle = SAMPLE_HANDLE;
    // Of the caller's bits only LIGHT_FORCE_SHADOWS gets through. The member keeps that bit even
    // where the caller's word loses it below.
    flags = light->contributionFlags | (*flagsWord & LIGHT_FORCE_SHADOWS);
    if (sc.rayFlags & QuilContext::RAY_GI) {
        const LightingSettings& settings = lightingOf(sc);
        if (settings.markedRaySpecular == 0 || settings.markedRayNoSpecular != 0)
            flags &= ~unsigned(LIGHT_SPECULAR);
    }
    *flagsWord = flags;
    if (!light->shadows || !lightingOf(sc).globalShadows)
        *flagsWord &= ~unsigned(LIGHT_FORCE_SHADOWS);
    return spawned;
}

float SoftShadowSampler::direction(const QuilContext& sc, QuilContext& spawned, float u) {
    float u1 = 0.0f, u2 = 0.0f;
    if (light->softShadows) {
        u1 = getDMCParam(spawned, 1);
        u2 = u;
    }
    const float phi = 6.2831855f * u1;
    // The square root spreads the samples evenly over the disc's area: u2 = 0.25 gives half the
    // radius, which encloses a quarter of the area. Without soft shadows both numbers are 0 and d
    // is dir itself.
    const float r = std::sqrt(u2) * light->shadowRadius;
    Vector d = dir + state.frame.m.f[0] * (r * std::cos(phi)) + state.frame.m.f[1] * (r * std::sin(phi));
    const Vector& n = sc.bumpedNormal;
    // A return of 0 marks a direction at or below the surface's horizon, and sample then leaves
    // its result black without tracing.
    if ((sc.hitKind & 3) != 2 && double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z < 1e-6)
        return 0.0f;
    d = normalize(d);
    if (light->shadowsActive(sc, flags))
        spawned.setRay(shadowOrigin, d, d, 0.0, 1e18);
    return 1.0f;
}

float SoftShadowSampler::lightDirection(QuilContext& sc, QuilContext& spawned, float u) {
    return direction(sc, spawned, u);
}

void SoftShadowSampler::shadeLight(QuilContext& spawned, LightResult& result) {
    const Color s =
        light->shadowsActive(spawned, flags) ? clampedComplement(spawned.shadowOpacity) : Color(1.0f, 1.0f, 1.0f);
    // An opacity of 0.25 gives s = 0.75, so the sample is 0.75 of the light colour plus 0.25 of
    // the shadow colour.
    result.shaded = state.lightColor * s + clampedComplement(s) * state.shadowColor;
    result.unshadowed = light->color;
    result.weight = 1e18f;
    result.flags = flags;
    result.lightPoint = (spawned.rayOrigin + spawned.rayDir).toVector();
    result.zero = Vector();
    result.highlightDir = dir;
}

void SoftShadowSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int) {
    result = Color();
    if (direction(sc, spawned, u) == 0.0f)
        return;
    if (light->shadowsActive(sc, flags))
        spawned.traceCurrentRay();
    LightResult record;
    shadeLight(spawned, record);
    if (light->rawChannelIndices.count() > 0)
        rawSum += record.shaded * std::max(0.0f, dot(sc.bumpedNormal, record.highlightDir));
    if (!splitContributions) {
        result = brdf->eval(sc, record.highlightDir, record.shaded, record.unshadowed, record.weight, int(flags));
        return;
    }
    if (flags & LIGHT_DIFFUSE) {
        // Fresh copies give the diffuse and specular calls the same input, whatever eval does with
        // its arguments.
        Color lit = record.shaded, raw = record.unshadowed;
        const Color part = brdf->eval(sc, record.highlightDir, lit, raw, record.weight, 1);
        result += part;
        if (light->diffuseChannelIndices.count() > 0)
            diffuseSum += part;
    }
    if (flags & LIGHT_SPECULAR) {
        Color lit = record.shaded, raw = record.unshadowed;
        const Color part = brdf->eval(sc, record.highlightDir, lit, raw, record.weight, 2);
        result += part;
        if (light->specularChannelIndices.count() > 0)
            specularSum += part;
    }
}

// The sums hold unweighted samples, so they must take the same factor as the BRDF's result or the
// channels would no longer match it.
void SoftShadowSampler::multResult(float weight) {
    brdf->multiplyLight(weight);
    if (light->rawChannelIndices.count() > 0)
        rawSum *= weight;
    if (light->diffuseChannelIndices.count() > 0)
        diffuseSum *= weight;
    if (light->specularChannelIndices.count() > 0)
        specularSum *= weight;
}

}  // namespace QUtils
