/*
 * Offers the refraction part of a layered material as a sampler that reads its owner's per-hit
 * state. eval gives the light shining through from behind and reduces what is left of it, while
 * getNewContext and setupContext produce the refracted rays. Both choose between straight on,
 * sharp and glossy by the same tests, and these must stay in step: a glossy ray needs the policy
 * that newGlossyContext has set up.
 */
#include "materials/main/core/RefractBRDF.h"

#include "materials/main/core/LayerRays.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"

namespace QUtils {

namespace {

constexpr int refractSharpFlags = QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFRACT;
constexpr int refractGlossyFlags = refractSharpFlags | QuilContext::RAY_GLOSSY;
constexpr int refractTranslucencyFlag = 0x40;

}  // namespace

Color RefractBRDF::getLightMult(Color& light) {
    light *= passedLight(owner->params.refractWeight);
    return owner->params.refractWeight;
}

Color RefractBRDF::getTransparency(const QuilContext&) { return passedLight(owner->params.refractWeight); }

int RefractBRDF::getNumSamples(const QuilContext&, int) { return owner->params.refractSubdivs; }

Color RefractBRDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                        float probLight, int flags) {
    const LayeredBRDFParams& p = owner->params;
    Color result;
    if ((flags & 2) && !(sc.rayFlags & 0x200)) result = owner->glossyBackLight(dir, probLight);
    // The back light uses the whole of lightColor, so the reduction by refractWeight has to follow
    // it.
    result *= lightColor;
    const Color passed = passedLight(p.refractWeight);
    lightColor *= passed;
    rawColor *= passed;
    return result;
}

QuilContext* RefractBRDF::getNewContext(QuilContext& sc, int&, int) {
    const LayeredBRDFParams& p = owner->params;
    if (!p.refractTrace || sc.rayDepth >= maxRefractionDepth || belowCutoff(p.cutoff, p.refractWeight, sc.filterColor))
        return nullptr;
    QuilContext* spawned;
    if (sc.rayDepth >= p.refractDepth) {
        // With an exit colour there is nothing to trace at the depth limit, so no context is made.
        if (p.refractExitColorOn) return nullptr;
        spawned = sc.newSpawnContext(0, p.refractFilter, refractSharpFlags, sc.rayDir);
    } else if (!owner->refractGlossy) {
        const int flags = p.translucencyMode ? refractSharpFlags | refractTranslucencyFlag : refractSharpFlags;
        spawned = sc.newSpawnContext(0, p.refractFilter, flags, owner->refractDir);
    } else {
        spawned = newGlossyContext(sc);
    }
    // Applies to all three kinds of context: when the refraction affects every channel, the new
    // ray is asked for alpha if the parent ray was.
    if (p.refractAffectAlpha == 2) spawned->resultOptions |= sc.resultOptions & QuilContext::RESULT_ALPHA;
    return spawned;
}

QuilContext* RefractBRDF::newGlossyContext(QuilContext& sc) {
    LayeredBRDFBase& o = *owner;
    const LayeredBRDFParams& p = o.params;
    // Besides giving the centre, this call resets and fills the policy that setupContext samples
    // later, so it is needed for every glossy context.
    const Vector centre = o.setupGlossyRefraction(sc, p.refractIOR);
    QuilContext* spawned = p.dispersionOn
                               ? sc.newSpawnContext(2, p.refractWeight, refractGlossyFlags, centre)
                               : sc.newSpawnContext(2, p.refractFilter, refractGlossyFlags, centre);
    addGlossyFlags(*spawned, sc, o.refractIrrSampler.extraFlags, p.giRefractCaustics, p.glossyRaysAsGI);
    if (p.translucencyMode) spawned->rayFlags |= refractTranslucencyFlag;
    return spawned;
}

float RefractBRDF::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    const LayeredBRDFBase& o = *owner;
    const LayeredBRDFParams& p = o.params;
    // The depth test comes first, so a glossy material at its depth limit also continues along
    // sc.rayDir, matching the context that getNewContext made.
    const bool straight = sc.rayDepth >= p.refractDepth;
    if (straight || !o.refractGlossy) {
        newContext.setEnvironmentOverride(p.environmentOverride, p.environmentPriority, 1);
        if (p.refractAffectShadows) newContext.rayProbability = sc.rayProbability;
        writeLayerRay(newContext, straight ? sc.rayDir : o.refractDir, 1e18);
        return 1.0f;
    }
    if (p.dispersionOn) return o.dispersionSampler.sampleDispersion(sc, newContext, u);
    Vector dir;
    // A return of 0 marks a direction on the wrong side of the surface: no ray has been written to
    // newContext. An accepted direction returns 1.
    if (!o.glossyRefractSampler.sampleDirection(sc, newContext, u, dir)) return 0.0f;
    writeLayerRay(newContext, dir, 1e18);
    return 1.0f;
}

}  // namespace QUtils
