// The layered BRDF's own shading of a hit: reflection and refraction traced (mirror, glossy,
// dispersive, straight on at the depth limit), diffuse lighting added, the render channels
// written and the result colours, transparency and alpha set in the context.
#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/DistanceDimming.h"
#include "materials/main/core/LayerRays.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/Fragment.h"
#include "qutils/MaterialSettings.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

namespace {

constexpr int mirrorFlags = QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFLECT;
constexpr int refractFlags = QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFRACT;
constexpr int translucentRefractFlags = refractFlags | 0x40;

// The channel aliases the material writes.
enum ChannelAlias : int {
    reflectionAlias = 102,
    refractionAlias = 103,
    reflectFilterAlias = 118,
    rawReflectionAlias = 119,
    refractFilterAlias = 120,
    rawRefractionAlias = 121,
    normalRecordAlias = 131
};

// v normalized when longer than 1e-12.
Vector normalizedIfLong(const Vector& v) {
    const float len = v.length();
    return len > 1e-12f ? v / len : v;
}

// x . (y x z) in double precision.
double tripleProduct(const Vector& x, const Vector& y, const Vector& z) {
    // Widening one factor of each product to double keeps the whole chain in double, so nearly
    // equal terms cancel with less rounding error. writeNormalRecord compares the result with
    // 1e-12 and divides by it.
    const double cx = double(y.y) * z.z - double(y.z) * z.y;
    const double cy = double(y.z) * z.x - double(y.x) * z.z;
    const double cz = double(y.x) * z.y - double(y.y) * z.x;
    return x.x * cx + x.y * cy + x.z * cz;
}

}  // namespace

// Returns the reflection without reflectWeight, which traceForward multiplies in so that it can
// also write the raw value. The order of the tests matters: at reflectDepth the exit colour is
// returned even for a weight that the cut-off would have dropped.
Color LayeredBRDFBase::traceReflection() {
    QuilContext& sc = *context;
    const LayeredBRDFParams& p = params;
    if (!p.sideReflectTrace) return Color();
    if (sc.rayDepth >= p.reflectDepth) return p.reflectExitColor;
    if (belowCutoff(p.cutoff, p.reflectWeight, sc.filterColor)) return Color();
    if (reflectGlossy) return traceGlossyReflection();

    QuilContext* traced = sc.newSpawnContext(0, p.reflectWeight, mirrorFlags, reflectDir);
    traced->setEnvironmentOverride(p.environmentOverride, p.environmentPriority, 1);
    const Vector h = differentialAxis(reflectDir, sc.rayDir);
    traced->dDdx = mirrorAbout(sc.dDdx, h);
    traced->dDdy = mirrorAbout(sc.dDdy, h);
    traced->dPdy = -traced->dPdy;
    traced->rayProbability = 1e18f;
    // With dimming on, the ray ends at dimDistance, so geometry farther away is not hit; otherwise
    // 1e18 stands for no limit.
    Color colour = traced->traceUnitDir(reflectDir, 0.0, p.dimDistanceOn ? double(p.dimDistance) : 1e18);
    // Dimming reads the traced context, so it has to come before the release.
    if (p.dimDistanceOn) colour = dimTowardsEnvironment(*traced, colour, p.dimDistance, p.dimFalloff);
    sc.releaseContext(traced);
    return colour;
}

// Returns the refraction without refractWeight. transmitted is both input and output: the caller
// starts it at white, a refraction that is not traced sets it to black, the traced paths multiply
// it down, and the exit colour leaves it as it came.
Color LayeredBRDFBase::traceRefraction(Color& transmitted) {
    QuilContext& sc = *context;
    const LayeredBRDFParams& p = params;
    if (!p.refractTrace || sc.rayDepth >= maxRefractionDepth ||
        belowCutoff(p.cutoff, p.refractWeight, sc.filterColor)) {
        transmitted = Color();
        return Color();
    }
    // Past the material's own depth the ray is no longer bent: it goes on along sc.rayDir, sharp
    // even for a glossy material and without the translucency flag.
    if (sc.rayDepth >= p.refractDepth) {
        if (p.refractExitColorOn) return p.refractExitColor;
        return traceSharpRefraction(refractFlags, sc.rayDir, transmitted);
    }
    if (refractGlossy) return traceGlossyRefraction(transmitted);
    return traceSharpRefraction(p.translucencyMode ? translucentRefractFlags : refractFlags, refractDir, transmitted);
}

Color LayeredBRDFBase::traceSharpRefraction(int flags, const Vector& dir, Color& transmitted) {
    QuilContext& sc = *context;
    const LayeredBRDFParams& p = params;
    const bool allChannels = p.refractAffectAlpha == 2;
    QuilContext* traced = sc.newSpawnContext(0, p.refractWeight, flags, dir);
    // The options and the ray probability must be in place before traceUnitDir, which shades the
    // next hit with them.
    if (allChannels) traced->resultOptions |= sc.resultOptions & QuilContext::RESULT_ALPHA;
    if (p.refractAffectShadows) traced->rayProbability = sc.rayProbability;
    traced->setEnvironmentOverride(p.environmentOverride, p.environmentPriority, 1);
    const Color colour = traced->traceUnitDir(dir, 0.0, 1e18);
    transmitted *= passedLight(traced->mtlResult.alpha);
    // Propagating every channel: what the refraction brought back joins the hit's own
    // channels with the refraction's weight.
    if (allChannels && traced->fragments) {
        // The fragments are reached through the traced context, so they are weighted and merged
        // before it is released.
        traced->fragments->multiply(p.refractWeight, 1);
        if (sc.channelWriter) sc.channelWriter->mergeFragments(sc, *traced->fragments, sc.mtlResult.transparency, 1);
    }
    sc.releaseContext(traced);
    transmitted *= p.refractWeight;
    return colour;
}

// Prepares the sampler for one hit and returns the lobe's centre. Both traceGlossyRefraction and
// the refraction sub-BRDF call it before drawing directions. Either the Phong or the dispersion
// policy is filled, never both, and ior is read for dispersion alone.
Vector LayeredBRDFBase::setupGlossyRefraction(const QuilContext& sc, float ior) {
    const LayeredBRDFParams& p = params;
    // In mode 1 the lobe points straight into the surface, whatever the direction of the incoming
    // ray; every other mode follows the refracted direction.
    const Vector centre = p.translucencyMode == 1 ? -p.normal : refractDir;
    refractIrrSampler.params = &p;
    refractIrrSampler.center = centre;
    refractIrrSampler.extraFlags = 0;
    refractIrrSampler.glossyIntegrand = &glossyRefractSampler;
    refractIrrSampler.dispersionIntegrand = &dispersionSampler;
    if (!p.dispersionOn) {
        PhongRefractionSampler& s = glossyRefractSampler;
        // The policy is a member that outlives the hit, so without this reset the sums of an
        // earlier use would leak into this one.
        s.sum = s.alphaSum = Color();
        s.color = p.refractWeight;
        s.exponent = refractExponent;
        s.useOwnProbability = p.refractAffectShadows ? 0.0f : 1.0f;
        makeOrthonormalBasis(centre, s.lobeU, s.lobeV);
        s.center = centre;
        // The side refracted rays must reach: away from the geometry on the shaded side,
        // turned for a total internal reflection and for the back of the surface.
        s.testNormal = p.gnormal;
        // The two turns are independent: with both an internal reflection and the back side they
        // cancel, and testNormal is gnormal again.
        if (p.internalReflection) s.testNormal = -s.testNormal;
        if (p.backSide) s.testNormal = -s.testNormal;
        return centre;
    }
    BlinnDiffractionSampler& s = dispersionSampler;
    const Vector sideNormal = sc.normalFlipped ? -p.orientedNormal : p.orientedNormal;
    s.sum = Color();
    s.color = p.refractWeight;
    s.exponent = refractExponent;
    s.ior = ior;
    s.abbe = p.dispersion;
    s.center = centre;
    makeOrthonormalBasis(sideNormal, s.frameU, s.frameV);
    s.frameN = s.testNormal = sideNormal;
    return centre;
}

Color LayeredBRDFBase::traceGlossyRefraction(Color& transmitted) {
    const LayeredBRDFParams& p = params;
    // The set-up clears the sums, so it must run before sampling, and alphaSum can be read only
    // afterwards.
    setupGlossyRefraction(*context, relRefractIOR);
    const Color colour = refractIrrSampler.sample(*context, nullptr, nullptr);
    // The alpha the glossy rays brought back; dispersive rays keep none.
    if (!p.dispersionOn) transmitted *= passedLight(glossyRefractSampler.alphaSum);
    transmitted *= p.refractWeight;
    return colour;
}

// Keeps each part both raw and weighted, since the channels want both, then adds up the weighted
// parts. With withDiffuse at 0, evalDiffuse is not called and the diffuse part is black.
void LayeredBRDFBase::traceForward(QuilContext& sc, int withDiffuse) {
    const LayeredBRDFParams& p = params;
    const Color r = traceReflection();
    const Color reflected = r * p.reflectWeight;
    // White is the neutral start, because traceRefraction multiplies into this value.
    Color transmitted(1.0f, 1.0f, 1.0f);
    const Color t = traceRefraction(transmitted);
    const Color refracted = t * p.refractWeight;
    const Color diffuse = withDiffuse ? sc.evalDiffuse() * p.diffuseWeight : Color();
    const Color total = refracted + reflected + diffuse;

    if (sc.channelWriter) {
        writeChannelByAlias(sc, reflectionAlias, reflected);
        writeChannelByAlias(sc, reflectFilterAlias, p.reflectWeight);
        writeChannelByAlias(sc, rawReflectionAlias, r);
        // The refraction channels are written for hits at depth 0 only, while the reflection
        // channels above are written at every depth that has a channel writer.
        if (sc.rayDepth == 0) {
            writeChannelByAlias(sc, refractionAlias, refracted);
            writeChannelByAlias(sc, refractFilterAlias, p.refractWeight);
            writeChannelByAlias(sc, rawRefractionAlias, t);
        }
        writeNormalRecord(sc);
        addToLightChannels(sc, total);
    }

    sc.mtlResult.color = total;
    sc.mtlResult.transparency = p.transparency;
    // Without an effect on alpha, the material's own transparency decides: 0.3 gives an alpha of
    // 0.7. Otherwise alpha follows the light that came through the refraction, so a refraction
    // that was not traced leaves the hit opaque, and alphaTransparency is black.
    if (p.refractAffectAlpha == 0) {
        sc.mtlResult.alphaTransparency = p.transparency;
        sc.mtlResult.alpha = passedLight(p.transparency);
    } else {
        sc.mtlResult.alpha = passedLight(transmitted);
        sc.mtlResult.alphaTransparency = Color();
    }
}

// The normal expressed in the frame of the two ray differentials and the view: the c with
// c.x a + c.y b + c.z V = -N, by Cramer's rule; (0, 0, 1) when the frame is degenerate.
void LayeredBRDFBase::writeNormalRecord(QuilContext& sc) const {
    const Vector& n = params.normal;
    // A differential of zero length stays zero here; the determinant is then 0 and the fallback
    // (0, 0, 1) is kept instead of dividing by it.
    const Vector a = normalizedIfLong(sc.dPdx + sc.dDdx);
    const Vector b = normalizedIfLong(sc.dPdy + sc.dDdy);
    const Vector& v = sc.rayDir;
    const double d = tripleProduct(a, b, v);
    Vector c(0.0f, 0.0f, 1.0f);
    if (std::fabs(d) >= 1e-12) {
        const Vector m = -n;
        c = normalizedIfLong(Vector(float(tripleProduct(m, b, v) / d), float(tripleProduct(a, m, v) / d),
                                    float(tripleProduct(a, b, m) / d)));
    }
    // The frame coordinates shrink with the surface's opacity: at a transparency intensity of 0.25
    // the unit vector c gets length 0.75. The plain normal in the last three values is not scaled.
    c *= 1.0f - params.transparency.intensity();
    const float record[6] = {c.x, c.y, c.z, n.x, n.y, n.z};
    writeChannelByAlias(sc, normalRecordAlias, record, 6);
}

}  // namespace QUtils
