/*
 * Refracts a ray at a dielectric surface and turns what comes back into colour, alpha and channel
 * values. A sampler is filled by init at a hit, and later steps replace part of that state: the
 * depth-limit test and the spawning of the refraction context both renew ior, refractDir and
 * internalReflection. When the depth-limit test writes a result no ray is needed; otherwise a
 * context is spawned along the computed direction and derived samplers aim it.
 */
#include "materials/brdfs/common/GlassBRDFBase.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/main/core/ParamGuards.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/Fragment.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

// Refraction rays stop here whatever trace_depth says.
constexpr int maxRefractionDepth = 150;
constexpr int refractRayFlags = QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFRACT;
constexpr int internalReflectionRayFlags = QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFLECT;
// Rays whose alpha the glass does not pass on: GI, caustic, glossy and 0x40000 rays.
constexpr int ownAlphaRayFlags = QuilContext::RAY_GI | QuilContext::RAY_CAUSTICS | QuilContext::RAY_GLOSSY | 0x40000;

Color passedLight(const Color& c) {
    return Color(std::max(0.0f, 1.0f - c.r), std::max(0.0f, 1.0f - c.g), std::max(0.0f, 1.0f - c.b));
}

bool isBlack(const Color& c) { return c.r < 1e-12f && c.g < 1e-12f && c.b < 1e-12f; }

// dD mirrored about the unit vector m.
Vector mirrored(const Vector& dD, const Vector& m) { return dD - m * float(2.0 * preciseDot(dD, m)); }

}  // namespace

Vector refractWithDerivatives(const Vector& D, const Vector& N, float n, unsigned char& tir, const Vector& dDx,
                              const Vector& dDy, Vector& outDx, Vector& outDy) {
    Vector normal = N;
    double e = 1.0 / double(n);
    // Written as a negated test so that a dot product of 0 or NaN also takes the leaving branch.
    if (!(preciseDot(D, N) < 0.0)) {
        normal = -N;
        e = n;
    }
    const double c = -preciseDot(D, normal);
    // k is the squared cosine of the refracted angle. Leaving glass of index 1.55 (e = 1.55) with
    // c = 0.8, k = 1 - 0.36 * 2.4025 = 0.135 and the ray refracts; with c = 0.7, k = 1 - 0.51 *
    // 2.4025 = -0.225 and it reflects.
    const double k = 1.0 - (1.0 - c * c) * e * e;
    if (k > 1e-6) {
        tir = 0;
        const double root = std::sqrt(k);
        const auto derivative = [&](const Vector& dD) {
            const double dc = -preciseDot(dD, normal);
            // Derivative of e * c - root by the chain rule; the division by root is why k must
            // stay clearly above 0.
            const double dCoef = e * dc - e * e * c * dc / root;
            return dD * float(e) + normal * float(dCoef);
        };
        outDx = derivative(dDx);
        outDy = derivative(dDy);
        return D * float(e) + normal * float(e * c - root);
    }
    tir = 1;
    const Vector r = mirrorAbout(D, normal);
    const Vector axis = r - D;
    const float length = axis.length();
    if (length < 1e-6f) {
        outDx = dDx;
        outDy = dDy;
    } else {
        outDx = mirrored(dDx, axis / length);
        outDy = mirrored(dDy, axis / length);
    }
    return r;
}

void GlassBRDFBase::init(const QuilContext& sc, const GlassInputs& in) {
    transparency = clampColor(in.transparency, 0.0f, 1.0f);
    // Reads the transparency clamped just above, so the order matters: colour 0.8 with
    // transparency 0.25 filters by 0.8 * 0.75 = 0.6.
    filterColor = clampColor(in.color * passedLight(transparency), 0.0f, 1.0f);
    reflectExitColor = in.reflectExitColor;
    refractExitColor = in.refractExitColor;
    ior = in.ior;
    cutoff = in.cutoff;
    refractDir = sc.rayDir;
    refractDirDx = sc.dDdx;
    refractDirDy = sc.dDdy;
    shadowMode = in.affectShadows && (sc.rayFlags & QuilContext::RAY_SHADOW) ? 1 : 0;
    affectAlpha = in.affectAlpha;
    rayValueForChild = in.affectShadows ? sc.rayProbability : 1e18f;
    sideFlag = sc.backSide ? !sc.transmissionSide : sc.transmissionSide;
    traceRefractions = in.traceRefractions;
    exitColorOn = in.exitColorOn;
    internalReflection = 0;
    volume = in.volume;
    const MaterialSettings::Options& options = settingsAt(sc).options;
    // The render option limitDepth overrides the material's own depth, even a smaller one.
    maxDepth = (in.traceDepth == -1 || options.limitDepth) ? options.maxDepth : in.traceDepth;
    channels = (sc.rayFlags & QuilContext::RAY_REFRACT) ? nullptr : RenderChannelsInfo::refractChannels(sc);
}

Color GlassBRDFBase::getDiffuseColor(Color& light) {
    light *= transparency;
    return Color();
}

Color GlassBRDFBase::getLightMult(Color& light) {
    light *= shadowMode ? filterColor : transparency;
    return Color();
}

Color GlassBRDFBase::eval(const QuilContext&, const Vector&, Color& lightColor, Color& rawColor, float, int) {
    lightColor *= transparency;
    rawColor *= transparency;
    return Color();
}

// The shadow test comes first, so in shadow mode the affectAlpha setting has no influence.
Color GlassBRDFBase::getAlphaContribution(const QuilContext& sc, const Color& alpha) {
    if (shadowMode) return passedLight(filterColor);
    if (affectAlpha == 0 || sc.secondRayState != 0 || (sc.rayFlags & ownAlphaRayFlags)) return passedLight(transparency);
    return alpha;
}

QuilContext* GlassBRDFBase::getNewContext(QuilContext& sc, int&, int) {
    if (!traceRefractions) return nullptr;
    const MaterialSettings& settings = settingsAt(sc);
    const Color weighted = filterColor * sc.rayWeight;
    // The cut-off is compared with the mean of the weighted filter: 0.03 at a ray weight of 0.3
    // gives 0.009, which stops at a cutoff of 0.01. The comparison is inclusive, so a black filter
    // stops even at cutoff 0.
    if (sc.rayDepth >= maxRefractionDepth || cutoff >= (weighted.r + weighted.g + weighted.b) / 3.0f ||
        ((sc.rayFlags & QuilContext::RAY_GI) && !settings.gi.refractCaustics) || !settings.options.reflectionRefraction)
        return nullptr;
    if (sc.hitVolume) ior = getVolumeIOR(sc);
    internalReflection = 0;
    if (sc.rayDepth < maxDepth) {
        refractDir = refractWithDerivatives(sc.rayDir, outwardNormal(sc), ior, internalReflection, sc.dDdx, sc.dDdy,
                                            refractDirDx, refractDirDy);
    } else {
        // From the depth limit on the ray still continues, but unbent and never marked as an
        // internal reflection.
        refractDir = sc.rayDir;
        refractDirDx = sc.dDdx;
        refractDirDy = sc.dDdy;
    }
    const int flags = internalReflection ? internalReflectionRayFlags : refractRayFlags;
    QuilContext* child = sc.newSpawnContext(getNumSpawnDims(sc), filterColor, flags, refractDir);
    child->rayProbability = rayValueForChild;
    if (affectAlpha == 2) child->resultOptions |= sc.resultOptions & QuilContext::RESULT_ALPHA;
    return child;
}

float GlassBRDFBase::getVolumeIOR(QuilContext& sc) const {
    QuilVolume* own = sc.hitVolume;
    const double side = preciseDot(sc.rayDir, sc.geomNormal);
    const bool leaving = sc.backSide ? side < 0.0 : side >= 0.0;
    QuilVolume* outer;
    if (leaving) {
        // The surface's volume is not the current one, so leaving it must not bend the ray: with
        // index 1, root equals c and the normal term vanishes.
        if (sc.currentVolume() != own) return 1.0f;
        outer = sc.currentVolume(1);
    } else {
        outer = sc.currentVolume();
    }
    // Glass of 1.5 inside water of 1.33 gives 1.5 / 1.33 = 1.128; without an outer volume it stays
    // 1.5.
    const float inside = own->getIOR(sc);
    // An outer IOR that is not above 0 divides nothing sane: it counts as empty space.
    return outer ? inside / positiveOr(outer->getIOR(sc), 1.0f) : inside;
}

int GlassBRDFBase::traceMaxDepth(QuilContext& sc) {
    // With no exit colour to show the answer is 0 even past the limit, and the caller goes on to
    // sample, where the context gets an unbent direction.
    if (sc.rayDepth < maxDepth || (!exitColorOn && isBlack(reflectExitColor))) return 0;
    if (sc.hitVolume) ior = getVolumeIOR(sc);
    refractDir = refractWithDerivatives(sc.rayDir, outwardNormal(sc), ior, internalReflection, sc.dDdx, sc.dDdy,
                                        refractDirDx, refractDirDy);
    if (internalReflection)
        setExitResult(sc, reflectExitColor);
    else
        setExitResult(sc, traceRefractions && exitColorOn ? refractExitColor : Color());
    return 1;
}

void GlassBRDFBase::setExitResult(QuilContext& sc, const Color& colour) { writeResult(sc, colour * filterColor, colour); }

void GlassBRDFBase::writeResult(QuilContext& sc, const Color& result, const Color& traced) {
    const Color t = getTransparency(sc);
    sc.mtlResult.transparency = t;
    sc.mtlResult.color = result;
    sc.mtlResult.alpha = getAlphaContribution(sc, passedLight(t));
    sc.mtlResult.alphaTransparency = t;
    const RenderChannelsInfo* set = getRenderChannels();
    if (!set || !sc.fragment) return;
    const Color values[3] = {result, filterColor, traced};
    // The channel order is fixed: filtered result, filter, unfiltered light. An index of -1 skips
    // that channel.
    for (int k = 0; k < 3; ++k)
        if (set->indices[k] != -1) sc.fragment->addToChannel(set->indices[k], values[k]);
}

// Undoes the back-side flip, so that the sign of the dot product with the ray tells entering from
// leaving.
Vector GlassBRDFBase::outwardNormal(const QuilContext& sc) { return sc.backSide ? -sc.bumpedNormal : sc.bumpedNormal; }

void GlassBRDFBase::aimChild(const QuilContext& parent, QuilContext& child, const Vector& dir, const Vector& dx,
                             const Vector& dy) {
    child.setRay(parent.shadePoint, dir, dir, 0.0, 1e18);
    child.dDdx = dx;
    child.dDdy = dy;
}

}  // namespace QUtils
