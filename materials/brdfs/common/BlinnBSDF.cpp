/*
 * Turns the fields filled for one hit into highlights, reflection rays and result colours. A
 * reflection takes one of three paths in traceForward: the exit colour, the interpolation map or
 * the core's sampling loop. In that loop getNewContext must run before setupContext, since it sets
 * the softLimit that folds directions and the spawned context that adjustTracedColor reads later.
 * A negative exponent means a mirror-sharp lobe, so the power formulas are bypassed for it.
 */
#include "materials/brdfs/common/BlinnBSDF.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/common/GlossyIrrIntegrator.h"
#include "materials/main/core/DistanceDimming.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

namespace {

constexpr int noSpecularFlag = 0x200;
constexpr int glossyRayFlags = QuilContext::RAY_GLOSSY | QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_REFLECT;
constexpr int irradiancePrepass = 3;

float rayEnd(const ReflectiveHit& hit) { return hit.dimOn ? hit.dimDistance : 1e18f; }

}  // namespace

Color BlinnBSDF::getDiffuseColor(Color& light) {
    if (numSamples > 0) light *= transparency;
    return Color();
}

Color BlinnBSDF::getLightMult(Color& light) {
    const Color result = noTrace ? Color() : light * filterColor;
    if (numSamples > 0) light *= transparency;
    return result;
}

Color BlinnBSDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
                      int flags) {
    Color result;
    if (!noTrace && hilightExponent >= 0.0f && (flags & 2) && !(sc.rayFlags & noSpecularFlag)) {
        const float s = hilightValue(dir, sc.rayDir);
        // The weight shares the light between this light sample and the glossy rays that can reach
        // it too; with s and the light's density both 1 it is 0.5, so the factor is 0.25.
        result = filterColor * lightColor * (s * lightSampleWeight(probLight, s) * 0.5f);
    }
    if (numSamples > 0) {
        lightColor *= transparency;
        rawColor *= transparency;
    }
    return result;
}

int BlinnBSDF::getNumSamples(const QuilContext& sc, int) {
    // Returning 0 for a sharp reflection does not suppress its ray: getNewContext tests the
    // numSamples field itself, and setupContext then aims a single mirror direction.
    if ((sc.rayType == irradiancePrepass && !interpMap) || (sc.rayFlags & QuilContext::RAY_CAUSTICS) ||
        reflectExponent < 0.0f)
        return 0;
    return numSamples;
}

BRDFSampler* BlinnBSDF::getBRDF(int side) {
    if (!oneSided) return side != 1 ? this : nullptr;
    return (backSide ? side != 0 : side == 0) ? this : nullptr;
}

QuilContext* BlinnBSDF::getNewContext(QuilContext& sc, int& samplerHandle, int) {
    if (traceReflections != 1 || noTrace || numSamples == 0) return nullptr;
    const Color weighted = filterColor * sc.rayWeight;
    // The average of the weighted channels decides: 0.03, 0.03 and 0 average 0.02, so a cutoff of
    // 0.05 drops the reflection.
    if (cutoff >= (weighted.r + weighted.g + weighted.b) / 3.0f) return nullptr;

    int flags = glossyRayFlags;
    // A glossyAsGI of 2 marks the ray as GI at any depth, another nonzero value only once giDepth
    // is above 0.
    if (glossyAsGI == 2 || (glossyAsGI != 0 && sc.giDepth > 0)) flags |= QuilContext::RAY_GI;
    if (glossyAsGI != 0 && !settingsAt(sc).gi.reflectCaustics) flags |= noSpecularFlag;

    spawned = sc.newSpawnContext(2, filterColor, flags, normal);
    spawned->rayStart = 0.0;
    spawned->rayEnd = rayEnd(*this);
    samplerHandle = samplerId;
    // Capped by the view's own cosine, so the fold limit shrinks at grazing views.
    softLimit = std::min(std::fabs(dot(sc.rayDir, gnormal)), softenEdge);
    return spawned;
}

float BlinnBSDF::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    const Vector& d = sc.rayDir;
    Vector r;
    if (reflectExponent < 0.0f) {
        r = mirrorAbout(d, normal);
        // A bent shading normal can send the mirror ray under the real surface. With d.gnormal
        // -0.5 and r.gnormal -0.1 the product is -0.05, so the ray is mirrored about gnormal
        // instead and leaves at +0.5.
        if (-preciseDot(d, gnormal) * preciseDot(r, gnormal) < 0.0) r = mirrorAbout(d, gnormal);
        setReflectDerivs(sc, newContext, r, 0, 1e18f);
        newContext.setRay(sc.shadePoint, r, r, 0.0, rayEnd(*this));
        return 1.0f;
    }

    float density = 0.0f;
    r = sampleDirection(u, getDMCParam(newContext, 1), d, density);
    newContext.rayProbability = density;
    if (fixDarkEdges) {
        if (dot(r, gnormal) < 0.0f) {
            r = mirrorAbout(r, gnormal);
            // The flipped direction is not the one drawn, so its density has to be evaluated
            // again.
            newContext.rayProbability = sampleDensity(r, d);
        }
    } else if (softenEdge == 0.0f) {
        if (dot(r, gnormal) <= 0.0f) return 0.0f;
    } else {
        // The geometric normal is folded last, so its limit has the final say over the shading
        // normal's.
        r = foldAbovePlane(foldAbovePlane(r, normal, -1.0f, softLimit), gnormal, -1.0f, softLimit);
    }
    setReflectDerivs(sc, newContext, r, 0, 1e18f);
    newContext.setRay(sc.shadePoint, r, r, newContext.rayStart, newContext.rayEnd);
    if (dimOn) {
        newContext.rayStart = 0.0;
        // Spreads the ray ends over the falloff so that averaging the samples produces the fade:
        // distance 10 and falloff 0.2 end rays between 8 and 10.
        newContext.rayEnd = (1.0f - dimFalloff * getDMCParam(newContext, 2)) * dimDistance;
    }
    return 1.0f;
}

Color BlinnBSDF::adjustTracedColor(const QuilContext&, const Color& traced) {
    if (!(reflectExponent <= 0.0f) || !dimOn || !spawned) return traced;
    const float d = dimDistance, f = dimFalloff * dimDistance;
    const double t = spawned->hitDistance;
    // Needs a hit inside the falloff zone, and a zone wide enough to divide by.
    if (!(spawned->hitKind & 3) || !(t > d - f) || !(f > 1e-6f)) return traced;
    const Color environment = environmentSeen(*spawned) * spawned->filterColor;
    // With distance 10 and falloff 0.2, f is 2: a hit at 8 keeps its full colour, one at 9 is half
    // environment.
    const float w = float((d - t) / f);
    return traced * w + environment * (1.0f - w);
}

void BlinnBSDF::writeResult(QuilContext& sc, const Color& result, const Color& traced) {
    const Color t = getTransparency(sc);
    sc.mtlResult.color = result;
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = t;
    sc.mtlResult.alpha = getAlphaContribution(sc, Color());
    if (!channels || !sc.channelWriter) return;
    const Color values[3] = {result, filterColor, traced};
    // A negative index marks a channel that is not to be written.
    for (int k = 0; k < 3; ++k)
        if (channels->indices[k] >= 0) sc.channelWriter->writeColor(channels->indices[k], values[k]);
}

void BlinnBSDF::traceForward(QuilContext& sc, int doDiffuse) {
    if (traceReflections != 0 && sc.rayDepth >= maxDepth) {
        writeResult(sc, reflectExitColor * filterColor, reflectExitColor);
        return;
    }
    if (interpMap) {
        GlossyIrrIntegrator integrator(*this, doDiffuse, filterColor, getNumSamples(sc, doDiffuse));
        // Dimming is applied before the filter colour because writeResult also needs the
        // unfiltered traced colour.
        const Color traced = adjustTracedColor(sc, interpMap->lookup(sc, integrator, reflectExponent, filterColor, 0));
        writeResult(sc, traced * filterColor, traced);
        return;
    }
    BRDFSampler::traceForward(sc, doDiffuse);
}

float BlinnBSDF::blinnValue(const Vector& l, const Vector& in, float n) const {
    const Vector h = l - in;
    const Vector k = inverseFrame * h;
    const float length = k.length();
    float z = length > 1e-12f ? k.z / length : k.z;
    if (z < 1e-6f) return 0.0f;
    z = std::min(z, 1.0f);
    const float c = -2.0f * dot(normalize(h), in);
    if (c < 1e-6f) return 0.0f;
    // Must stay the same formula as the density in sampleDirection, since setupContext mixes the
    // two. Looking and reflecting straight along the normal gives z 1 and c 2, so n = 3 yields 4 *
    // 0.5 / 2 = 1.
    return std::pow(z, n) * (n + 1.0f) * 0.5f / c;
}

float BlinnBSDF::softened(float value, const Vector& l) const {
    const float c = dot(l, normal);
    // With a soften edge of 0.2, a cosine of 0.05 keeps a quarter of the value and a negative
    // cosine gives 0.
    if (softenEdge > 0.0f && softenEdge > c) value *= std::max(c, 0.0f) / softenEdge;
    return value;
}

float BlinnBSDF::hilightValue(const Vector& l, const Vector& in) { return softened(blinnValue(l, in, hilightExponent), l); }

float BlinnBSDF::sampleDensity(const Vector& l, const Vector& in) { return blinnValue(l, in, reflectExponent); }

Vector BlinnBSDF::sampleDirection(float u, float v, const Vector& in, float& density) {
    const float n = reflectExponent;
    // Larger exponents pull the half vector toward the normal: u = 0.25 gives a cosine of 0.5 for
    // n = 1 but about 0.71 for n = 3.
    const float cosTheta = std::pow(u, 1.0f / (1.0f + n));
    const Vector h = normalize(lobeVector(frame.f[0], frame.f[1], frame.f[2], cosTheta, v));
    const float c = -2.0f * dot(h, in);
    // Bounded: a half vector perpendicular to the view would divide by zero.
    density = std::pow(cosTheta, n) * (1.0f + n) * 0.5f / std::max(std::fabs(c), 1e-6f);
    // Mirrors the view about h; c already holds -2 h.in, the factor the reflection needs.
    return in + h * c;
}

float BlinnBSDF::exponentFromGlossiness(float g) {
    // Keeps the power below away from a division by zero at glossiness 1. Below the limit, 0 gives
    // exponent 0 and 0.75 gives 128 - 1 = 127.
    if (g > 0.9999f) return -1.0f;
    return 1.0f / std::pow(1.0f - g, 3.5f) - 1.0f;
}

}  // namespace QUtils
