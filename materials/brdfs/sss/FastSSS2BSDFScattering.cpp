// FastSSS2BSDF: the multiple scattering looked up in the pre-pass tree, and single scattering
// (the analytic term per light, the approximate term and the ray-traced integral).
#include <algorithm>
#include <cmath>

#include "framework/plugin/SampleCount.h"
#include "materials/brdfs/sss/FastSSS2BSDF.h"
#include "materials/brdfs/sss/SSSPrepassMap.h"
#include "materials/brdfs/sss/SSSSingleScatterSampler.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/IrradianceMap.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

namespace {

// Flags given to the context that follows the refracted ray.
constexpr int refractedRayFlags = 0x8004;
// Past this ray depth the volume is no longer traced and S stays black.
constexpr int maxRefractiveDepth = 149;

// The point of the hit in the frame of the map's sample positions.
Vector lookupPoint(const QuilContext& sc) {
    Vector p;
    // The shade instance may not offer this interface; the point is then rebuilt from the ray's
    // origin and hit distance.
    auto* provider = static_cast<DefaultQuilShadeInstance*>(
        PluginBase::getInterface(sc.shadeInstance, ShadeIDs::DefaultShadeInstance));
    if (provider)
        p = provider->getBasePoint(const_cast<QuilContext&>(sc), 1);
    else
        p = sc.rayOrigin.toVector() + sc.rayDir * float(sc.hitDistance);
    return p + irradianceSampleOffset(sc);
}

// The direction d refracted at unit normal n with relative index eta.
Vector refract(const Vector& d, const Vector& n, float eta) {
    // The reflection flag is dropped here, so a caller that must exclude total reflection tests
    // for it beforehand, as singleScatterTerm does.
    Vector out;
    unsigned char tir;
    getRefractDir(out, d, n, eta, tir);
    return out;
}

}  // namespace

Color FastSSS2BSDF::lookupMultipleScattering(const QuilContext& sc) const {
    const IlluminationMap& map = prepass->lightMap.illumination;
    Color E, W;
    const DipoleCoefficients coefficients = {sigmaTr, zr, zv, albedoPrime};
    map.evalTree(map.getRoot(), lookupPoint(sc), E, W, coefficients);
    // evalTree returns a weighted sum and its weight: E 0.6 with W 0.8 gives a mean of 0.75. A
    // channel with almost no weight keeps its sum, which avoids dividing by zero.
    for (int c = 0; c < 3; ++c)
        if (W[c] > 1e-6f) E[c] /= W[c];
    return E * Color(rd[0], rd[1], rd[2]);
}

bool FastSSS2BSDF::singleScatterTerm(const QuilContext& sc, const Vector& dir, double c, const Color& lightColor,
                                     Color& term) const {
    const Vector& n = sc.bumpedNormal;
    const double b = -preciseDot(n, sc.rayDir);
    // b and c are the cosines of view and light; grazing values are refused before the refraction
    // and the division below.
    if (b < 1e-6 || c < 1e-6 || b + c < 1e-6) return false;
    const float eta = prepass->ior;
    // Below an IOR of 1 a light or view beyond the critical angle has no refracted path: black.
    const double e2 = double(eta) * eta - 1.0;
    if (e2 + c * c < 0.0 || e2 + b * b < 0.0) return false;
    const Vector view = refract(sc.rayDir, n, eta);
    const Vector light = refract(-dir, n, eta);
    // Light travels along light and leaves against view, both of which point inwards, so the
    // scattering cosine is their dot product negated.
    const float hg = henyeyGreenstein(prepass->phaseG, -float(preciseDot(light, view)));
    // This is the IOR times the cosine of the refracted light. With an IOR of 1.5 and both cosines
    // 1, each root is 1.5 and the factor is 1.5 / 4 / 3 = 0.125 times the phase function.
    const double a = std::sqrt(e2 + c * c);
    const float factor = float(c * (a / 4.0) / (std::sqrt(e2 + b * b) + a)) * hg;
    for (int i = 0; i < 3; ++i) term[i] = singleAlbedo[i] * factor * lightColor[i];
    return true;
}

float FastSSS2BSDF::smallestSigmaT() const { return std::min(sigmaT[0], std::min(sigmaT[1], sigmaT[2])); }

Vector refractedView(const QuilContext& sc, float ior) {
    float eta = ior;
    bool entering = preciseDot(sc.rayDir, sc.geomNormal) < 0.0;
    // A flipped normal reverses the meaning of the sign test above.
    if (sc.normalFlipped) entering = !entering;
    QuilContext& ctx = const_cast<QuilContext&>(sc);
    QuilVolume* current = sc.currentVolume(0);
    if (entering) {
        // Entering a material of IOR 1.5 from a volume of 1.33 bends the ray by a ratio of about
        // 1.13.
        if (current) eta /= current->getIOR(ctx);
    } else if (current == sc.hitVolume) {
        // On leaving the hit object's own volume, the next volume in the stack is the one outside;
        // without one the plain ior stands.
        if (QuilVolume* next = sc.currentVolume(1)) eta /= next->getIOR(ctx);
    } else {
        // The ray is inside some other volume, so it passes this surface without bending.
        eta = 1.0f;
    }
    Vector d = refract(sc.rayDir, sc.bumpedNormal, eta);
    const float length = d.length();
    // A vanishing direction is returned unscaled rather than divided by zero.
    if (length > 1e-12f) d = d / length;
    return d;
}

void FastSSS2BSDF::computeSingleScattering(QuilContext& sc, int trace, Color& S, Color& G) const {
    // Callers add both results without checking the mode, so the early returns below must leave
    // them black.
    S = G = Color();
    const int mode = prepass->singleScatter;
    if (mode == 0) return;
    const bool inPrepass = sc.rayType == prepassRayType;
    // The pre-pass leaves this approximate term out, so G stays black there.
    if (!inPrepass) {
        const float F = prepass->singleScatterFresnel;
        G += Color(singleAlbedo[0] * F, singleAlbedo[1] * F, singleAlbedo[2] * F) * sc.evalDiffuse();
    }
    if (mode != 2) return;
    // Without a volume the traced integral starts from front sides in the final render alone; with
    // one it also runs on back sides and in the pre-pass.
    if (!volume && (inPrepass || backSide)) return;
    const Vector dir = refractedView(sc, prepass->ior);
    QuilContext* spawned = sc.newSpawnContext(1, Color(1.0f, 1.0f, 1.0f), refractedRayFlags, sc.spawnVector);
    if (volume) {
        // From refractionDepth on, the ray goes straight through instead of bending.
        if (sc.rayDepth <= maxRefractiveDepth)
            S = spawned->traceUnitDir(sc.rayDepth >= prepass->refractionDepth ? sc.rayDir : dir, 0.0, 1e18);
    } else {
        traceSolid(sc, *spawned, dir, S);
    }
    // Reached on both branches, also when the depth limit left S black, so the spawned context is
    // returned each time.
    sc.releaseContext(spawned);
}

void FastSSS2BSDF::traceSolid(QuilContext& sc, QuilContext& spawned, const Vector& dir, Color& S) const {
    // Has to come first: the distance to the hit it finds bounds the sampler's path inside the
    // solid.
    spawned.traceUnitDir(dir, 0.0, 1e18);
    spawned.rayFlags = (spawned.rayFlags & ~3) | 2;
    // The far point takes the entry's normal instead of its own, turned round if the ray met a
    // back side.
    spawned.bumpedNormal = spawned.geomNormal = sc.bumpedNormal;
    if (spawned.backSide) spawned.flipNormal();
    // One subdivision is enough where the result is averaged further, in the pre-pass and below GI
    // bounces; a setting under 1 counts as 1.
    const int n = (sc.rayType == prepassRayType || sc.giDepth > 0) ? 1 : std::max(prepass->subdivs, 1);
    const PhaseFunctionBRDF phase(Color(halfSigmaS[0], halfSigmaS[1], halfSigmaS[2]), *prepass);
    SSSSingleScatterSampler sampler(sigmaT, phase, float(spawned.hitDistance));
    DMCSampler::integrate(S, sampler, sc, spawned, callSamplesOfSubdivs(n), singleScatterSamplerID);
}

}  // namespace QUtils
