/*
 * Offers the reflection part of a layered material as a sampler, working from the per-hit state of
 * its owner. For lights, eval returns the highlight and reduces the light left for what follows.
 * For rays, getNewContext decides whether to trace and spawns the context, and setupContext then
 * aims it. That order is required for glossy reflection, because getNewContext prepares the policy
 * that setupContext draws from.
 */
#include "materials/main/core/ReflectBRDF.h"

#include <algorithm>
#include <type_traits>

#include "materials/main/core/LayerRays.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"

namespace QUtils {

namespace {

constexpr int reflectMirrorFlags = QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFLECT;
constexpr int reflectGlossyFlags = reflectMirrorFlags | QuilContext::RAY_GLOSSY;

}  // namespace

template <class S>
Color ReflectBRDF<S>::getLightMult(Color& light) {
    // A reflectWeight of 0.3 leaves 0.7 of the light and returns 0.3 as this layer's share.
    light *= passedLight(owner->params.reflectWeight);
    return owner->params.reflectWeight;
}

template <class S>
Color ReflectBRDF<S>::getTransparency(const QuilContext&) {
    return passedLight(owner->params.reflectWeight);
}

template <class S>
int ReflectBRDF<S>::getNumSamples(const QuilContext&, int) {
    return owner->params.reflectSubdivs;
}

template <class S>
Color ReflectBRDF<S>::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                           float probLight, int flags) {
    const LayeredBRDFParams& p = owner->params;
    Color result;
    if ((flags & 2) && !(sc.rayFlags & 0x200)) {
        const float cs = std::max(0.0f, float(preciseDot(dir, p.normal)));
        result = owner->specularHilight(sc, dir, cs, probLight);
    }
    // The highlight takes the full light, so this must come before lightColor is reduced below.
    result *= lightColor;
    const Color passed = passedLight(p.reflectWeight);
    lightColor *= passed;
    rawColor *= passed;
    return result;
}

template <class S>
QuilContext* ReflectBRDF<S>::getNewContext(QuilContext& sc, int&, int) {
    const LayeredBRDFParams& p = owner->params;
    // At the depth limit no context is made, so the exit colour that traceReflection returns there
    // plays no part here.
    if (!p.sideReflectTrace || sc.rayDepth >= p.reflectDepth || belowCutoff(p.cutoff, p.reflectWeight, sc.filterColor))
        return nullptr;
    if (!owner->reflectGlossy) return sc.newSpawnContext(0, p.reflectWeight, reflectMirrorFlags, owner->reflectDir);
    // The set-up must precede the spawn, which reads the policy's colour and normal.
    owner->setupReflectionSampler();
    owner->reflectIrrSampler.extraFlags = 0;
    owner->reflectIrrSampler.params = &p;
    if (std::is_same<S, TheQuilReflectionSampler>::value) return nullptr;
    const S& policy = owner->reflectIrrSampler.reflectionSampler;
    QuilContext* spawned = sc.newSpawnContext(2, policy.color, reflectGlossyFlags, policy.normal);
    addGlossyFlags(*spawned, sc, owner->reflectIrrSampler.extraFlags, p.giReflectCaustics, p.glossyRaysAsGI);
    return spawned;
}

namespace {

// The policy's own direction; the renderer's own model has none here.
template <class S>
float glossyDirection(S& policy, const QuilContext& sc, QuilContext& newContext, float u, int index) {
    return policy.sampleDirection(sc, newContext, u, index);
}
// This overload wins over the template for the renderer's own model, so that policy needs no
// matching sampleDirection for setupContext to compile.
float glossyDirection(TheQuilReflectionSampler&, const QuilContext&, QuilContext&, float, int) { return 0.0f; }

}  // namespace

template <class S>
float ReflectBRDF<S>::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) {
    // The glossy case returns here, leaving the environment override and the differentials below
    // to the mirror ray.
    if (owner->reflectGlossy) return glossyDirection(owner->reflectIrrSampler.reflectionSampler, sc, newContext, u, index);
    const LayeredBRDFParams& p = owner->params;
    newContext.setEnvironmentOverride(p.environmentOverride, p.environmentPriority, 1);
    const Vector h = differentialAxis(owner->reflectDir, sc.rayDir);
    newContext.dDdx = mirrorAbout(sc.dDdx, h);
    newContext.dDdy = mirrorAbout(sc.dDdy, h);
    newContext.rayProbability = 1e18f;
    writeLayerRay(newContext, owner->reflectDir, p.dimDistanceOn ? double(p.dimDistance) : 1e18);
    return 1.0f;
}

template class ReflectBRDF<PhongReflectionSampler>;
template class ReflectBRDF<BlinnReflectionSampler>;
template class ReflectBRDF<WardReflectionSampler>;
template class ReflectBRDF<TheQuilReflectionSampler>;

}  // namespace QUtils
