/*
 * Adds a Phong highlight per light sample and aims reflection rays around reflectDir, dimming the
 * light passed on by transparency. traceForward either ends the path with the exit colour or hands
 * over to the base sampler, whose tracing uses getNumSamples, getNewContext and setupContext.
 * getNewContext must run before a glossy setupContext, because it builds the frame the lobe is
 * sampled in. The per-hit fields have to be filled before any of this.
 */
#include "materials/brdfs/sss/PhongBSDF.h"

#include <algorithm>
#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

// Named apart so that unity builds of the library do not meet other files' helpers.
namespace {
namespace phong {

constexpr int irradiancePrepass = 3;
constexpr int noSpecularFlag = 0x200;
constexpr int reflectionRayFlags =
    QuilContext::RAY_GLOSSY | QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFLECT;  // 0x9002
constexpr double rayRange = 1e18;

// Points the reflection context's ray along d from the hit, with its differentials.
void aimReflection(const QuilContext& sc, QuilContext& newContext, const Vector& d) {
    setReflectDerivs(sc, newContext, d, 0, 1e18f);
    newContext.setRay(sc.shadePoint, d, d, 0.0, rayRange);
}

}  // namespace phong
}  // namespace

Color PhongBSDF::getDiffuseColor(Color& light) {
    if (numSamples > 0) light *= transparency;
    return Color();
}

Color PhongBSDF::getLightMult(Color& light) {
    // The result is taken before the light is dimmed, so this layer sees the full light and only
    // what follows gets the reduced share.
    const Color result = noTrace ? Color() : filterColor * light;
    if (numSamples > 0) light *= transparency;
    return result;
}

Color PhongBSDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
                      int flags) {
    Color result;
    if (!noTrace && hilightExponent >= 0.0f && (flags & 2) && !(sc.rayFlags & phong::noSpecularFlag)) {
        const double e = hilightExponent;
        // The clamp to 0 keeps a negative cosine out of pow, which has no real value there for a
        // fractional exponent. The factor e + 1 makes a sharper lobe brighter: e = 10 and a cosine
        // of 0.9 give 0.349 * 11 = 3.84.
        const float h = float(std::pow(std::max(0.0, preciseDot(reflectDir, dir)), e) * (e + 1.0));
        result = filterColor * lightColor * (h * lightSampleWeight(probLight, h) * 0.5f);
    }
    // Stands outside the highlight test, so the light is dimmed for the layers below even when no
    // highlight is computed.
    if (numSamples > 0) {
        lightColor *= transparency;
        rawColor *= transparency;
    }
    return result;
}

void PhongBSDF::traceForward(QuilContext& sc, int doDiffuse) {
    // Set before either path, as getRenderChannels hands out this pointer.
    channels = RenderChannelsInfo::reflectChannels(sc);
    // With maxDepth 5, a hit at depth 4 is still traced and one at depth 5 gets the exit colour.
    // Mode 0 takes this path at any depth, but getNewContext then returns null.
    if (traceReflections == 0 || sc.rayDepth < maxDepth) {
        BRDFSampler::traceForward(sc, doDiffuse);
        return;
    }
    QuilContext::MaterialResult& result = sc.mtlResult;
    result.color = reflectExitColor * filterColor;
    result.transparency = result.alphaTransparency = transparency;
    result.alpha = getAlphaContribution(sc, clampColor(Color(1.0f, 1.0f, 1.0f) - transparency, 0.0f, 1e30f));
    if (!channels || !sc.channelWriter) return;
    const Color values[3] = {result.color, filterColor, reflectExitColor};
    // The values stand in the order of the channel indices; an index of -1 marks a channel that is
    // not written.
    for (int k = 0; k < 3; ++k)
        if (channels->indices[k] != -1) sc.channelWriter->writeColor(channels->indices[k], values[k]);
}

int PhongBSDF::getNumSamples(const QuilContext& sc, int) {
    // A 0 here does not prevent a context: getNewContext tests the field numSamples, so a mirror
    // with a positive field still gets one, aimed by the mirror branch of setupContext.
    if (sc.rayType == phong::irradiancePrepass || (sc.rayFlags & QuilContext::RAY_CAUSTICS) || reflectExponent < 0.0f)
        return 0;
    return numSamples;
}

QuilContext* PhongBSDF::getNewContext(QuilContext& sc, int& out, int) {
    if (traceReflections != 1 || noTrace || numSamples == 0) return nullptr;
    // The cutoff is compared with the strength along the whole path: a filter of 0.1 on a path
    // already at 0.05 counts as 0.005. A black filter is rejected even at cutoff 0, as the
    // comparison is strict.
    const Color weighted = filterColor * sc.filterColor;
    if (!(cutoff < (weighted.r + weighted.g + weighted.b) / 3.0f)) return nullptr;

    int flags = phong::reflectionRayFlags;
    if (giMode == 2 || (giMode != 0 && sc.giDepth > 0)) flags |= QuilContext::RAY_GI;
    // eval tests this flag, so a Phong layer hit by the reflected ray adds no highlight.
    if (giMode != 0 && !settingsAt(sc).gi.reflectCaustics) flags |= phong::noSpecularFlag;

    spawnedContext = sc.newSpawnContext(reflectionKind, filterColor, flags, reflectDir);
    makeOrthonormalBasis(reflectDir, frameU, frameV);
    frameW = reflectDir;
    reserved0 = reserved1 = reserved2 = 0.0f;
    // The spawned ray already starts at the hit point; its range:
    spawnedContext->rayStart = 0.0;
    spawnedContext->rayEnd = phong::rayRange;
    out = samplerId;
    return spawnedContext;
}

float PhongBSDF::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    if (reflectExponent < 0.0f) {
        const Vector& v = sc.rayDir;
        Vector d = mirrorAbout(v, sc.bumpedNormal);
        // A bumped normal can send the mirrored ray below the real surface; the two products then
        // differ in sign and the geometric normal is used instead.
        if (-preciseDot(v, sc.geomNormal) * preciseDot(d, sc.geomNormal) < 0.0) d = mirrorAbout(v, sc.geomNormal);
        phong::aimReflection(sc, newContext, d);
        // A mirror direction has no finite density, so a huge value stands for it.
        newContext.rayProbability = 1e18f;
        return 1.0f;
    }
    const float e = reflectExponent;
    // Inverts the lobe's distribution, and the probability is (1 + e) * cosTheta^e written in u.
    // For e = 1 and u = 0.25, cosTheta is 0.5 and the probability 2 * 0.5 = 1.
    const float cosTheta = std::pow(u, 1.0f / (1.0f + e));
    newContext.rayProbability = (1.0f + e) * std::pow(u, e / (1.0f + e));
    Vector d = normalize(lobeVector(frameU, frameV, frameW, cosTheta, getDMCParam(newContext, 1)));
    // Half a turn about R keeps the lobe's shape and brings a sample below the shading normal
    // above it; a turn that would send it below the geometric normal is not taken (the second
    // half turn undoes the first).
    if (dot(d, normal) < 0.0f) {
        const Vector turned = reflectDir * (2.0f * dot(reflectDir, d)) - d;
        if (!(dot(turned, gnormal) < 0.0f)) d = turned;
    }
    phong::aimReflection(sc, newContext, d);
    return 1.0f;
}

BRDFSampler* PhongBSDF::getBRDF(int side) {
    // The comparison holds when the asked side and the hit side are both front or both back.
    if (doubleSided) return (side == 0) == (backSide == 0) ? this : nullptr;
    return side == 1 ? nullptr : this;
}

}  // namespace QUtils
