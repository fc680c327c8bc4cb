#include "materials/main/core/RefractBRDF.h"

#include <algorithm>
#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/LayerRays.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"

namespace QUtils {

namespace {

// Refraction rays of a fixed depth limit, whatever refract_depth says.
constexpr int maxRefractionDepth = 150;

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
    const bool lobe = (flags & 2) && !(sc.rayFlags & 0x200) && p.backSide && !p.internalReflection &&
                      owner->refractGlossy && p.refractWeight.intensity() > 1e-6f && !p.refractAffectShadows;
    const double cs = lobe ? preciseDot(dir, p.normal) : 0.0;
    if (cs > 0.0) {
        const float e = owner->refractExponent;
        float k = std::pow(std::max(0.0f, float(preciseDot(dir, owner->refractDir))), e) * (e + 1.0f) * 0.5f;
        if (cs < 0.1) k *= float(cs) * 10.0f;
        k *= lightSampleWeight(probLight, 2.0f * k);
        result = p.refractWeight * k;
    }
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
        if (p.refractExitColorOn) return nullptr;
        spawned = sc.newSpawnContext(0, p.refractFilter, refractSharpFlags, sc.rayDir);
    } else if (!owner->refractGlossy) {
        const int flags = p.translucencyMode ? refractSharpFlags | refractTranslucencyFlag : refractSharpFlags;
        spawned = sc.newSpawnContext(0, p.refractFilter, flags, owner->refractDir);
    } else {
        spawned = newGlossyContext(sc);
    }
    if (p.refractAffectAlpha == 2) spawned->resultOptions |= sc.resultOptions & QuilContext::RESULT_ALPHA;
    return spawned;
}

QuilContext* RefractBRDF::newGlossyContext(QuilContext& sc) {
    LayeredBRDFBase& o = *owner;
    const LayeredBRDFParams& p = o.params;
    const Vector centre = p.translucencyMode == 1 ? -p.normal : o.refractDir;
    const Vector sideNormal = sc.normalFlipped ? -p.orientedNormal : p.orientedNormal;
    o.refractIrrSampler.params = &p;
    o.refractIrrSampler.center = centre;
    o.refractIrrSampler.extraFlags = 0;
    QuilContext* spawned;
    if (!p.dispersionOn) {
        PhongRefractionSampler& s = o.glossyRefractSampler;
        s.sum = s.alphaSum = Color();
        s.color = p.refractWeight;
        s.exponent = o.refractExponent;
        s.useOwnProbability = p.refractAffectShadows ? 0.0f : 1.0f;
        makeOrthonormalBasis(centre, s.lobeU, s.lobeV);
        s.center = centre;
        s.testNormal = p.gnormal;
        if (p.internalReflection) s.testNormal = -s.testNormal;
        if (p.backSide) s.testNormal = -s.testNormal;
        spawned = sc.newSpawnContext(2, p.refractFilter, refractGlossyFlags, centre);
    } else {
        BlinnDiffractionSampler& s = o.dispersionSampler;
        s.sum = Color();
        s.color = p.refractWeight;
        s.exponent = o.refractExponent;
        s.ior = p.refractIOR;
        s.abbe = p.dispersion;
        s.center = centre;
        makeOrthonormalBasis(sideNormal, s.frameU, s.frameV);
        s.frameN = s.testNormal = sideNormal;
        spawned = sc.newSpawnContext(2, s.color, refractGlossyFlags, s.center);
    }
    addGlossyFlags(*spawned, sc, o.refractIrrSampler.extraFlags, p.giRefractCaustics, p.glossyRaysAsGI);
    if (p.translucencyMode) spawned->rayFlags |= refractTranslucencyFlag;
    return spawned;
}

float RefractBRDF::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    const LayeredBRDFBase& o = *owner;
    const LayeredBRDFParams& p = o.params;
    const bool straight = sc.rayDepth >= p.refractDepth;
    if (straight || !o.refractGlossy) {
        newContext.setEnvironmentOverride(p.environmentOverride, p.environmentPriority, 1);
        if (p.refractAffectShadows) newContext.rayProbability = sc.rayProbability;
        writeLayerRay(newContext, straight ? sc.rayDir : o.refractDir, 1e18);
        return 1.0f;
    }
    if (p.dispersionOn) return o.dispersionSampler.sampleDispersion(sc, newContext, u);
    Vector dir;
    if (!o.glossyRefractSampler.sampleDirection(sc, newContext, u, dir)) return 0.0f;
    writeLayerRay(newContext, dir, 1e18);
    return 1.0f;
}

}  // namespace QUtils
