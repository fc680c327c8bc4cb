/*
 * Draws light samples from the sun's disc for the core's light loop and holds the sampling helpers
 * that SunLight uses as well, so both routes share their geometry and flags. For a shading point,
 * sampleLight comes first and stores the ray origin, lightDirection then aims a shadow ray and
 * stores the shadow colour, and shadeLight combines that colour with the traced opacity. That
 * state lives in the sampler, so one sampler cannot serve two points at once.
 */
#include "lights/point/sunsky/SunLightSampler.h"

#include <cmath>

#include "framework/light/CommonLight.h"
#include "qutils/LightingSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

Vector sunShadowOrigin(const QuilContext& sc, float bias) {
    const Vector p = sc.shadePoint.toVector();
    if (bias == 0.0f || (sc.hitKind & 3) == 2)
        return p;
    return p + sc.bumpedNormal * bias;
}

unsigned sunContributionFlags(const QuilContext& sc, const SunDescription& desc) {
    unsigned flags = (desc.affectDiffuse ? LIGHT_DIFFUSE : 0u) | (desc.affectSpecular ? LIGHT_SPECULAR : 0u);
    if (sc.rayFlags & QuilContext::RAY_GI) {
        const LightingSettings& s = sc.lighting ? *sc.lighting : LightingSettings::defaults();
        // On GI rays specular survives only if markedRaySpecular is set and markedRayNoSpecular is
        // 0.
        if (s.markedRaySpecular == 0 || s.markedRayNoSpecular != 0)
            flags &= ~unsigned(LIGHT_SPECULAR);
    }
    return flags;
}

bool sunBehindSurface(const QuilContext& sc, const _SkyData& sky) {
    const float c = sky.cosSunRadius;
    // The limit is minus the sine of the disc's radius. With a cosine of 0.99999 it is about
    // -0.0045, so a sun centre at -0.003 still counts as visible because its upper edge is above
    // the surface.
    return dot(sc.bumpedNormal, sky.desc.sunDir) < -std::sqrt(std::fmax(0.0f, 1.0f - c * c));
}

Vector sunConeDirection(const _SkyData& sky, float u, float u1) {
    const float phi = 6.2831855f * u1;
    // Equal steps in cosine cover equal solid angles, so u is applied to the cosine: 0 gives the
    // rim and 1 the centre.
    const float cosA = sky.cosSunRadius + (1.0f - sky.cosSunRadius) * u;
    const float sinA = std::sqrt(std::fmax(0.0f, 1.0f - cosA * cosA));
    const Matrix& f = sky.sunFrame.m;
    return f.f[0] * (std::cos(phi) * sinA) + f.f[1] * (std::sin(phi) * sinA) + f.f[2] * cosA;
}

float sunPhotonDensity(const _SkyData& sky, const Vector& origin) {
    const float r = sky.desc.photonRadius;
    // In the sun's frame only x and y are tested, so the position along the sun's axis does not
    // matter.
    const Vector local = sky.sunFrameInv * origin;
    // A disc without radius has no finite density.
    if (!(r > 0.0f) || local.x * local.x + local.y * local.y > r * r)
        return 1e18f;
    return 1.0f / (3.14159265f * r * r);
}

Color sunLightMult(const _SkyData& sky, BRDFSampler& brdf) {
    Color colour = sky.sunColor * 2.0f;
    return brdf.getLightMult(colour);
}

QuilContext* SunLightSampler::sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle, unsigned* flagsWord) {
    if (sunBehindSurface(sc, *sky))
        return nullptr;
    const Color m = sunLightMult(*sky, *brdf);
    // A multiplier shorter than 1e-6 cannot contribute visibly, so no context is opened and no ray
    // traced.
    if (m.r * m.r + m.g * m.g + m.b * m.b < 1e-12f)
        return nullptr;
    // The context passes to the caller and is not released here.
    QuilContext* spawned = sc.newSpawnContext(2, m, 8, sky->desc.sunDir);
    *sampleHandle = SUN_SAMPLE_STREAM;
    *flagsWord = LIGHT_FORCE_SHADOWS | sunContributionFlags(sc, sky->desc);
    origin = sunShadowOrigin(sc, sky->desc.shadowBias);
    return spawned;
}

float SunLightSampler::lightDirection(QuilContext& sc, QuilContext& spawned, float u) {
    const Vector d = sunConeDirection(*sky, u, getDMCParam(spawned, 1));
    // Returning 0 rejects a direction below the surface; no ray has been set then.
    if (dot(sc.bumpedNormal, d) < 1e-6f)
        return 0.0f;
    spawned.setRay(TracePoint(origin), d, d, 0.0, 1e18);
    setReflectDerivs(sc, spawned, d, 1, 1e18f);
    // Looked up now because shadeLight receives only the spawned context, not the shaded point's.
    shadow = sky->desc.shadowTex ? sky->desc.shadowTex->getTexColor(sc).color : Color();
    return 1.0f;
}

void SunLightSampler::shadeLight(QuilContext& spawned, LightResult& result) {
    const Color& o = spawned.shadowOpacity;
    const Color colour = sky->sunColor * 2.0f;
    const Color through(std::fmax(0.0f, 1.0f - o.r), std::fmax(0.0f, 1.0f - o.g), std::fmax(0.0f, 1.0f - o.b));
    result.shaded = through * colour + o * shadow;
    result.unshadowed = colour;
    result.weight = 1e18f;
    result.flags = LIGHT_DIFFUSE | LIGHT_SPECULAR;
    // The point of the sun's plane nearest the ray's origin.
    Vector local = sky->sunFrameInv * spawned.rayOrigin.toVector();
    // Dropping z projects the origin onto the plane through the frame's origin, square to the
    // sun's axis.
    local.z = 0.0f;
    result.lightPoint = sky->sunFrame * local;
    result.zero = Vector();
    result.highlightDir = spawned.rayDir;
}

void SunLightSampler::getPhotonPdf(const QuilContext& sc, float* weight, float* pdf) {
    *weight = 1.0f;
    *pdf = sunPhotonDensity(*sky, sc.rayOrigin.toVector());
}

}  // namespace QUtils
