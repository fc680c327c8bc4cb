/*
 * Lights a shading point from an area light in two ways that share one adaptive sampler. In the
 * first, integrate sets up the state, and the core's DMC sampling calls sample for single
 * contributions and multResult to rescale the running sums. In the second, the core takes one
 * sample at a time: sampleLight prepares and spawns, lightDirection picks a point and sets the
 * shadow ray, and shadeLight turns the outcome into a result. The picked point travels between the
 * last two in record, so that order matters. Both ways need prepare first, since later steps read
 * the light, origin and shadow colour it stores.
 */
#include "lights/area/common/PhotoAreaLightSampler.h"

#include <algorithm>
#include <cmath>

#include "framework/plugin/SampleCount.h"
#include "lights/area/common/PhotoAreaLight.h"
#include "qutils/IrradianceSample.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

Color clearance(const Color& o) {
    return Color(std::max(0.0f, 1.0f - o.r), std::max(0.0f, 1.0f - o.g), std::max(0.0f, 1.0f - o.b));
}

uint32_t packVector(const Vector& v) { return encodeIrradiance(Color(v.x, v.y, v.z)); }

}  // namespace

void PhotoAreaLightSampler::prepare(PhotoAreaLight& owner, QuilContext& sc, BRDFSampler* brdf,
                                    IrradSample* irradiance) {
    light = &owner;
    bsdf = brdf;
    irradianceSample = irradiance;
    rawColor = diffuseColor = specularColor = Color();
    origin = owner.shadowOrigin(sc);
    shadowColor = owner.shadowColorAt(sc);
}

// Callers multiply the outcome by weight, so dividing the shadow colour term by it here cancels
// out. The final value is (1 - o) * c * weight + S * o, which makes the shadow tint independent of
// the light's weight. The weight must not be zero; sampleLight returns before this can matter.
Color PhotoAreaLightSampler::shadowed(const Color& c, const Color& o) const {
    return clearance(o) * c + shadowColor * o / weight;
}

Color PhotoAreaLightSampler::integrate(QuilContext& sc, float s) {
    Color c = light->lightColorAt(sc);
    const Color k = bsdf->getLightMult(c) * s;
    const bool portal = light->portalMode() != PORTAL_OFF;
    // The cut-off comes before the spawn, so this early return has no context to release.
    if (light->cutsOff(sc, k))
        return Color();
    QuilContext* spawned = sc.newSpawnContext(2, k, portal ? 0x18 : 0x8, sc.bumpedNormal);
    int n = light->subdivisions();
    if (sc.rayFlags & QuilContext::RAY_KEEP_SOFT_SHADOWS)
        spawned->rayFlags |= QuilContext::RAY_SPAWNED_SOFT_SHADOWS;
    else if (sc.lightEvalMode == 3)
        n = 0;
    // Cleared here because sample only adds to them; sums of an earlier integration would
    // otherwise leak into this one.
    if (irradianceSample)
        gradients[0] = gradients[1] = gradients[2] = Vector();
    // Must be set before the integration starts: traceShadow and lighting read it for each sample.
    evalFlags = light->evalFlagsFor(sc);
    rawColor = diffuseColor = specularColor = Color();
    Color result;
    DMCSampler::integrate(result, *this, sc, *spawned, callSamplesOfSubdivs(n), light->dmcStream());
    sc.releaseContext(spawned);
    if (irradianceSample) {
        irradianceSample->irradiance = encodeIrradiance(result);
        for (int i = 0; i < 3; ++i)
            irradianceSample->gradients[i] = packVector(gradients[i]);
    }
    return result;
}

Color PhotoAreaLightSampler::traceShadow(const QuilContext& sc, QuilContext& spawned, const AreaLightSample& s,
                                         const Color& c) {
    const TracePoint from(origin);
    const uint32_t skip = sc.skipTag;
    const bool traces = light->tracesShadows(sc, evalFlags);
    // A portal has no light of its own to shadow. The ray runs on past the portal point, and the
    // colour it brings back is multiplied by the sample colour as a tint.
    if (finite && light->portalMode() != PORTAL_OFF) {
        // What the ray meets through the portal is the light.
        const Color traced = traces ? spawned.traceUnitRay(from, s.dir, 0.0, 1e18, skip) : Color();
        return traced * c;
    }
    if (!traces) {
        // Clears what an earlier trace may have left in the spawned context, so that the sample
        // reads as unoccluded.
        spawned.mtlResult.color = spawned.shadowOpacity = Color();
        return c;
    }
    // The vector to a finite light is not normalised, so the ray range 0 to 1 ends exactly at the
    // light point and objects behind the light cast no shadow. Direction samples have no end point
    // and use the light's maximum distance instead.
    if (finite)
        spawned.traceRay(from, s.vector, 0.0, 1.0, skip);
    else
        spawned.traceUnitRay(from, s.dir, 0.0, double(getMaxDistance(sc)), skip);
    return shadowed(c, spawned.shadowOpacity);
}

Color PhotoAreaLightSampler::lighting(const QuilContext& sc, const AreaLightSample& s, const Color& shaded,
                                      const Color& unshadowed) {
    // Without split contributions one BRDF evaluation covers all the flags, and the diffuse and
    // specular channel sums get nothing here. With them, each part is evaluated alone so that its
    // own share can scale it.
    if (!light->splitContributions()) {
        Color l = shaded, u = unshadowed;
        return bsdf->eval(sc, s.dir, l, u, s.density, int(evalFlags));
    }
    Color result;
    if (evalFlags & LIGHT_DIFFUSE) {
        Color l = shaded * light->diffuseShare(), u = unshadowed * light->diffuseShare();
        const Color d = bsdf->eval(sc, s.dir, l, u, s.density, LIGHT_DIFFUSE);
        if (light->hasDiffuseChannels())
            diffuseColor += d;
        result += d;
    }
    if (evalFlags & LIGHT_SPECULAR) {
        Color l = shaded * light->specularShare(), u = unshadowed * light->specularShare();
        const Color p = bsdf->eval(sc, s.dir, l, u, s.density, LIGHT_SPECULAR);
        if (light->hasSpecularChannels())
            specularColor += p;
        result += p;
    }
    return result;
}

// Rotational gradient of the irradiance: how the result changes as the surface turns.
void PhotoAreaLightSampler::addGradients(const QuilContext& sc, const AreaLightSample& s, const Color& result) {
    // The factor is minus the tangent of the angle to the geometric normal, with the squared
    // tangent capped at 10. A cosine of 0.5 gives 1 / 0.25 - 1 = 3 and g = -1.732; a cosine of 0.1
    // gives 99, capped to 10, so g = -3.162. The cap also keeps g finite at a cosine of 0.
    const float c0 = s.cosine;
    const float g = -std::sqrt(std::min(10.0f, std::max(0.0f, 1.0f / (c0 * c0) - 1.0f)));
    const Vector& d = s.dir;
    const Vector& n = sc.bumpedNormal;
    const Vector a(float(double(d.y) * n.z - double(d.z) * n.y) * g, float(double(d.z) * n.x - double(d.x) * n.z) * g,
                   float(double(d.x) * n.y - double(d.y) * n.x) * g);
    // The turning axis is weighted by the sample's final colour, one gradient per channel, so this
    // has to follow the lighting step.
    gradients[0] += a * result.r;
    gradients[1] += a * result.g;
    gradients[2] += a * result.b;
}

void PhotoAreaLightSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int) {
    result = Color();
    AreaLightSample s;
    const float v = LightSampler::getDMCParam(spawned, 1);
    // A failed pick leaves the result black, and nothing is traced or added to the sums.
    if (!samplePoint(sc, u, v, s))
        return;
    if (finite)
        setReflectDerivs(sc, spawned, s.dir, 2, s.vector.length());
    else
        setReflectDerivs(sc, spawned, s.dir, 1, 1e18f);
    const Color shaded = traceShadow(sc, spawned, s, s.color) * weight;
    const Color unshadowed = s.color * weight;
    // The raw channel holds the shadowed light times the cosine with the bumped normal, without
    // the BRDF. Light from below that normal is clamped to zero.
    if (light->hasRawChannels())
        rawColor += shaded * std::max(0.0f, dot(sc.bumpedNormal, s.dir));
    result = lighting(sc, s, shaded, unshadowed);
    if (irradianceSample)
        addGradients(sc, s, result);
}

// Everything that sample accumulates besides its result has to take the same factor, or the
// gradients and channels would drift from the integrated colour. With m = 0.25, a channel sum of 8
// becomes 2. A new sum added to sample needs its line here too.
void PhotoAreaLightSampler::multResult(float m) {
    if (irradianceSample)
        for (Vector& g : gradients)
            g *= m;
    bsdf->multiplyLight(m);
    if (light->hasRawChannels())
        rawColor *= m;
    if (light->hasDiffuseChannels())
        diffuseColor *= m;
    if (light->hasSpecularChannels())
        specularColor *= m;
}

QuilContext* PhotoAreaLightSampler1::sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle,
                                                 unsigned* flagsWord) {
    if (!light->isEnabled() || light->skipsShadingPoint(sc))
        return nullptr;
    sampler->prepare(*light, sc, brdf, nullptr);
    float s = 1.0f;
    sampler->weight = sampler->initSample(sc, s);
    // A zero weight means no light at this point. Leaving here also keeps shadowed from dividing
    // by zero.
    if (sampler->weight == 0.0f)
        return nullptr;
    Color c = light->lightColorAt(sc);
    // The BRDF may be null, in which case the light colour alone decides the cut-off.
    const Color k = (brdf ? brdf->getLightMult(c) : c) * s;
    const int portal = light->portalMode();
    const int spawnFlags = portal == PORTAL_OFF ? 0x8 : (portal == PORTAL_ON ? 0x10000018 : 0x18);
    if (light->cutsOff(sc, k))
        return nullptr;
    QuilContext* spawned = sc.newSpawnContext(2, k, spawnFlags, sc.bumpedNormal);
    evalFlags = light->evalFlagsFor(sc) | (*flagsWord & LIGHT_FORCE_SHADOWS);
    sampler->evalFlags = evalFlags;
    *flagsWord = evalFlags;
    // The sampler keeps a forced shadow test; the core is told whether to test shadows at all.
    if (!light->tracesShadows(sc, 0))
        *flagsWord &= ~unsigned(LIGHT_FORCE_SHADOWS);
    *sampleHandle = light->dmcStream();
    return spawned;
}

// Returns 1 only when a shadow ray has been set on the spawned context for the caller to trace.
float PhotoAreaLightSampler1::lightDirection(QuilContext& sc, QuilContext& spawned, float u) {
    const float v = getDMCParam(spawned, 1);
    if (!sampler->samplePoint(sc, u, v, record))
        return 0.0f;
    const Vector& n = sc.geomNormal;
    const Vector& d = record.dir;
    // Rejects directions at or below the geometric surface. The sum is taken in double so that the
    // small threshold is not lost in rounding.
    if (double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z < 1e-6)
        return 0.0f;
    if (sampler->finite)
        setReflectDerivs(sc, spawned, d, 2, record.vector.length());
    else
        setReflectDerivs(sc, spawned, d, 1, 1e18f);
    if (light->tracesShadows(sc, evalFlags)) {
        const TracePoint from(sampler->origin);
        if (sampler->finite)
            spawned.setRay(from, d, record.vector, 0.0, 1.0);  // ends at the light point
        else
            spawned.setRay(from, d, d, 0.0, double(sampler->getMaxDistance(sc)));
        return 1.0f;
    }
    // No shadow ray: the sample counts as unoccluded.
    spawned.mtlResult.color = spawned.shadowOpacity = Color();
    // shadeLight reads this identifier for portals, so an old hit must not survive when no ray is
    // traced.
    spawned.hitInfo.hitID = 0;
    return 0.0f;
}

void PhotoAreaLightSampler1::shadeLight(QuilContext& spawned, LightResult& result) {
    const Color& c = record.color;
    const float w = sampler->weight;
    Color shaded;
    if (!sampler->finite) {
        shaded = clearance(spawned.shadowOpacity) * c * w;
    } else if (light->portalMode() != PORTAL_OFF) {
        Color l(1.0f, 1.0f, 1.0f);
        if (spawned.hitInfo.hitID != 0)
            l = spawned.mtlResult.color;
        else if (light->portalMode() != PORTAL_ON)
            l = spawned.evalBeyondLight();
        shaded = l * c * w;
    } else {
        // The weight divided out inside shadowed is put back here, as sample does for its own
        // result.
        shaded = sampler->shadowed(c, spawned.shadowOpacity) * w;
    }
    result.shaded = shaded;
    result.unshadowed = c * w;
    // The density goes out in the same measure that getSolidAngleFactor returns, 2 pi times the
    // solid-angle density, so the two can be compared. A uniform hemisphere, with density 1 / (2
    // pi), measures 1.
    result.weight = record.density;
    result.flags = evalFlags;
    result.lightPoint = sampler->origin + record.vector;
    result.zero = Vector();
    result.highlightDir = record.dir;
}

float PhotoAreaLightSampler1::getSolidAngleFactor(const QuilContext& sc, const Vector& dir) {
    // Uses the context's motion time, so that a moving light is measured where it stands for this
    // ray.
    return light->getSolidAngleFactor(sc.shadePoint.toVector(), dir, sc.motionTime);
}

bool PhotoAreaLightSampler::belowSurface(const QuilContext& sc, const Vector& dir, float cosS) const {
    // The bumped normal replaces the geometric one rather than adding a second test; cosS is then
    // ignored.
    if (light->checksBumpedNormal()) {
        const Vector& n = sc.bumpedNormal;
        return double(dir.x) * n.x + double(dir.y) * n.y + double(dir.z) * n.z < 1e-6;
    }
    return cosS < 1e-6f;
}

}  // namespace QUtils
