/*
 * Evaluates one point light at one shading point, step by step. bind stores the filter and
 * colours, sampleLight applies the cut-off and creates the spawned context, lightDirection aims
 * the shadow ray, and shadeLight turns the opacity found into shaded and unshadowed light. The
 * order is fixed: the later steps read the flags and shadow origin set by sampleLight. Pooled
 * samplers are reused, so values from an earlier point stay until these steps overwrite them.
 */
#include "framework/light/PhotoPointLightSampler.h"

#include <algorithm>

#include "framework/light/PhotoPointLight.h"
#include "qutils/QuilContext.h"

namespace QUtils {

void PhotoPointLightSampler::bind(PhotoPointLight* owner, QuilContext& sc) {
    light = owner;
    filter = owner->getLightFilter(sc);
    color = owner->colorAt(sc);
    shadowColor = owner->shadowColorAt(sc);
}

QuilContext* PhotoPointLightSampler::sampleLight(QuilContext& sc, BRDFSampler*, int* sampleHandle,
                                                unsigned* flagsWord) {
    if (!light->enabled || !light->aboveCutoff(sc, color, filter))
        return nullptr;
    QuilContext* spawned = sc.newSpawnContext(light->softShadows ? 2 : 1, color, 8, sc.spawnVector);
    shadowOrigin = light->shadowRayOrigin(sc);

    const unsigned forced = *flagsWord & LIGHT_FORCE_SHADOWS;
    flags = light->contributionFlagsFor(sc) | forced;
    *flagsWord = flags;
    // The sampler keeps the forced bit; the core is told whether to test shadows at all.
    if (!light->tracesShadows(sc, 0))
        *flagsWord &= ~unsigned(LIGHT_FORCE_SHADOWS);
    *sampleHandle = light->sampleHandle;
    // Left untouched with areaSpeculars, where shadeLight takes the highlight direction from the
    // ray instead.
    if (!light->areaSpeculars)
        lightDir = light->centreDirection(sc);
    return spawned;
}

float PhotoPointLightSampler::lightDirection(QuilContext& sc, QuilContext& spawned, float u) {
    const float v = light->softShadows ? getDMCParam(spawned, 1) : 0.0f;
    float weight = 1.0f;
    const Vector d = light->getLightPoint(sc, shadowOrigin, u, v, &weight, nullptr);
    const Vector& n = sc.geomNormal;
    // Drops emitter points at or below the surface's horizon. A zero vector fails too, so the
    // division by d.length() below has a nonzero divisor.
    if (double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z < 1e-6)
        return 0.0f;
    if (!light->tracesShadows(sc, flags))
        return 0.0f;
    spawned.setRay(shadowOrigin, d / d.length(), d, 0.0, double(weight));
    return 1.0f;
}

void PhotoPointLightSampler::shadeLight(QuilContext& spawned, LightResult& result) {
    Color transmission(1.0f, 1.0f, 1.0f);
    if (light->tracesShadows(spawned, flags)) {
        const Color& o = spawned.shadowOpacity;
        transmission = Color(std::max(0.0f, 1.0f - o.r), std::max(0.0f, 1.0f - o.g), std::max(0.0f, 1.0f - o.b));
    }
    // An opacity of 0.25 gives a transmission of 0.75, so the result mixes 0.75 of the colour with
    // 0.25 of the shadow colour. Opacities above 1 clamp to no transmission instead of giving
    // negative light.
    const Color blocked(std::max(0.0f, 1.0f - transmission.r), std::max(0.0f, 1.0f - transmission.g),
                        std::max(0.0f, 1.0f - transmission.b));
    result.shaded = (transmission * color + blocked * shadowColor) * filter;
    result.unshadowed = color * filter;
    result.weight = 1e18f;
    result.flags = flags;
    result.lightPoint = (spawned.rayOrigin + spawned.raySpan).toVector();
    result.zero = Vector();
    result.highlightDir = light->areaSpeculars ? normalize(spawned.rayDir) : lightDir;
}

float PhotoPointLightSampler::getSolidAngleFactor(const QuilContext&, const Vector&) { return 1e18f; }

}  // namespace QUtils
