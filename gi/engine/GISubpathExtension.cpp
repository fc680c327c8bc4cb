// Growing a subpath hit by hit through the core's ray tracing and the materials' BSDFs.
#include <cmath>

#include "framework/light/LightInterfaces.h"
#include "gi/engine/GIRandom.h"
#include "gi/engine/GISampleTables.h"
#include "gi/engine/GISubpath.h"
#include "qutils/IntersectionData.h"
#include "qutils/LightSampler.h"
#include "qutils/PathSampling.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/QuilVolume.h"
#include "qutils/Samplers.h"
#include "qutils/ShadeInterfaces.h"

namespace QUtils {

namespace {

// Ray flags of the contexts that carry a subpath from hit to hit.
constexpr int extensionRayFlags = 16;
// Dimension of the sample tables that gives a subpath's termination number.
constexpr uint32_t terminationDimension = 797;
// The seed the cosine fallback restarts the path record's numbers with.
constexpr uint32_t fallbackSeed = 0x894032ACu;

const Color unitColour(1.0f, 1.0f, 1.0f);

// Traces E's ray. A hit within 0.001 of the ray's origin (the surface the ray leaves) is traced
// again from a little further along: the interval's start grows by 1e-6, then five times more
// on each retry.
bool traceRay(QuilRenderer& renderer, QuilContext& E, IntersectionData& hit) {
    hit = IntersectionData();
    if (!renderer.intersect(E, hit)) return false;
    double step = 1e-6;
    while ((hit.point - E.rayOrigin).lengthSqr() < 1e-6) {
        E.rayStart += step;
        step *= 5.0;
        if (!(E.rayStart < E.rayEnd)) return false;
        hit = IntersectionData();
        if (!renderer.intersect(E, hit)) return false;
    }
    return true;
}

// The throughput loses what the volumes that the ray crossed do not let through.
void attenuateByVolumes(QuilContext& E) {
    for (int k = 0; k < E.numVolumes && k < QuilContext::maxVolumes; k++) {
        if (!E.volumes[k]) continue;
        Color emission, transmittance(1.0f, 1.0f, 1.0f);
        E.volumes[k]->evalSegment(E, emission, transmittance);
        E.filterColor *= transmittance;
    }
}

// v's BSDF, material BRDF, transparency and chosen layer from the hit E holds; false when the
// hit has no BSDF interface (an emitter).
bool setupMaterial(QuilContext& E, GIPathVertex& v) {
    auto* bsdf = static_cast<BSDFInterface*>(PluginBase::getInterface(E.shadeData, InterfaceIDs::BSDF));
    if (!bsdf) return false;
    v.bsdf = bsdf;
    v.bsdfSampler = bsdf->newBSDF(E, 0);
    if (!v.bsdfSampler) {
        v.transparency = 1.0f;
        return true;
    }
    E.hitVolume = v.bsdfSampler->getVolume(E);
    v.materialBRDF = v.bsdfSampler->getBRDF(0);
    if (v.materialBRDF) {
        v.transparency = averageOf(v.materialBRDF->getTransparency(E));
        v.chosenBRDF = pickLayer(v.materialBRDF, v.layerNumber, E, v.layerWeight, v.layerProbability);
    }
    return true;
}

// Gives v's BSDF back (a surface the path passed through makes no vertex).
void dropMaterial(QuilContext& E, GIPathVertex& v) {
    if (v.bsdf && v.bsdfSampler) v.bsdf->deleteBSDF(E, v.bsdfSampler);
    v.bsdf = nullptr;
    v.bsdfSampler = nullptr;
    v.materialBRDF = v.chosenBRDF = nullptr;
}

void makeEmitterVertex(QuilContext& E, GIPathVertex& v) {
    v.hitLight = static_cast<LightInterface*>(PluginBase::getInterface(E.shadeData, LightInterfaceIDs::Light));
    E.rayProbability = GI_UNBOUNDED_DENSITY;
    v.colour = E.evalEmission() * E.filterColor;
    v.flags |= GI_VERTEX_EMITTER;
    if (v.hitLight && (v.hitLight->getFlags() & GI_LIGHT_INFINITE)) v.flags |= GI_VERTEX_AT_INFINITY;
}

void makeEscapeVertex(QuilRenderer& renderer, QuilContext& E, const GIPathVertex& from, GIPathVertex& v) {
    v.position = from.position + from.direction * 1e6f;
    v.direction = from.direction;
    v.normal = Vector();
    E.mtlResult.color = Color();
    renderer.evalEnvironment(E);
    v.colour = E.filterColor * E.mtlResult.color;
    v.flags = GI_VERTEX_ESCAPED;
}

// The chosen layer's own sample into a new context; null when the layer makes none. rejected
// is set when it makes one but rejects the sample.
QuilContext* sampleLayer(QuilContext& E, GIPathVertex& v, float transparencyFactor, Color& sampleColour,
                         bool& rejected) {
    int count = 0;
    QuilContext* N = v.chosenBRDF->getNewContext(E, count, 1);
    if (!N) {
        Color light = unitColour;
        sampleColour = v.chosenBRDF->getDiffuseColor(light);
        return nullptr;
    }
    sampleColour = N->spawnWeight;
    if (v.chosenBRDF->setupContext(E, *N, N->getDMCValue(), 0) == 0.0f) {
        E.releaseContext(N);
        rejected = true;
        return nullptr;
    }
    v.direction = N->rayDir;
    const float c = std::fabs(dot(v.direction, v.normal));
    v.directionDensity = c < 1e-6f ? GI_UNBOUNDED_DENSITY : N->rayProbability / c;
    sampleColour *= transparencyFactor;
    return N;
}

// A cosine-weighted direction about the normal, from the path record's first two numbers after
// a reset.
QuilContext* sampleFallback(QuilContext& E, GIPathVertex& v, const Color& sampleColour, int spawnFlags) {
    QuilContext* N = E.newSpawnContext(2, sampleColour, spawnFlags, v.normal);
    float r1 = 0.5f, r2 = 0.5f;
    if (N->pathRecord) {
        N->pathRecord->reset(fallbackSeed);
        r1 = N->pathRecord->getValue(0);
        r2 = N->pathRecord->getValue(1);
    }
    float density;
    const Vector dir = cosineFallbackDirection(v.normal, r1, r2, density);
    N->setRay(E.shadePoint, dir, dir, 0.0, 1e18);
    N->rayProbability = density;
    N->dDdx = reflectDifferential(E.dDdx, E.rayDir, dir);
    N->dDdy = reflectDifferential(E.dDdy, E.rayDir, dir);
    v.direction = dir;
    v.directionDensity = 2.0f;
    v.flags |= GI_VERTEX_COSINE_FALLBACK;
    return N;
}

}  // namespace

Color directLight(LightSampler& sampler, QuilContext& sc, BRDFSampler& f, GIPathVertex& v) {
    int handle = 0;
    unsigned flags = 0;
    QuilContext* S = sampler.sampleLight(sc, &f, &handle, &flags);
    if (!S) return Color();
    Color result;
    if (sampler.lightDirection(sc, *S, S->getDMCValue()) != 0.0f) {
        S->traceCurrentRay();
        LightResult light{};
        sampler.shadeLight(*S, light);
        Color shaded = light.shaded, raw = light.unshadowed;
        result = f.eval(sc, S->rayDir, shaded, raw, GI_UNBOUNDED_DENSITY, 3);
        v.lightSamplePoint = light.lightPoint;
        v.lightSampleNormal = S->originNormal;
        sampler.getPhotonPdf(*S, &v.lightSampleAreaDensity, &v.lightSampleDirectionDensity);
    }
    sc.releaseContext(S);
    return result;
}

int extendSubpath(GISubpath& path, QuilContext& start, const GIExtension& how) {
    if (how.maxLength <= 1 || path.length < 1 || !how.renderer) return 1;
    const GIPathVertex& first = path.vertices[path.length - 1];
    QuilContext* E = start.newSpawnContext(0, unitColour, extensionRayFlags, first.direction);
    E->setRay(TracePoint(first.position), first.direction, first.direction, 0.0, 1e18);
    E->emissionWeight = first.areaDensity;
    E->emissionSolidAngle = first.directionDensity;
    const PathVertex* record = E->pathRecord;
    const double termination =
        record ? GISampleTables::value(uint32_t(record->stream), record->index, terminationDimension) : 0.0;
    double survival = 1.0;
    int passes = 0;
    IntersectionData hit;
    while (path.length < how.maxLength && termination < survival) {
        // Camera subpaths leave their first hit without the extension flags.
        const int spawnFlags = path.length == 1 && !how.isLight ? 0 : extensionRayFlags;
        const GIPathVertex& from = path.vertices[path.length - 1];
        GIPathVertex& v = path.vertices[path.length];
        v = GIPathVertex();
        v.ownedContext = v.hitContext = E;
        if (!traceRay(*how.renderer, *E, hit)) {
            makeEscapeVertex(*how.renderer, *E, from, v);
            if (!how.isLight) path.length++;
            return 1;
        }
        E->setRayResult(hit, 1);
        E->rayResult = &E->hitInfo;
        attenuateByVolumes(*E);
        v.position = E->shadePoint.toVector();
        v.normal = normalize(hit.normal);
        v.layerNumber = how.random.draw();
        if (!E->shadeData || !setupMaterial(*E, v)) {
            makeEmitterVertex(*E, v);
            path.length++;
            return 1;
        }

        float transparencyFactor = 1.0f;
        if (v.transparency > 1e-5f) {
            if (v.transparency > how.random.draw()) {
                // Passed: the ray goes on from the hit, and no vertex is made here.
                dropMaterial(*E, v);
                if (++passes >= GI_MAX_TRANSPARENT_PASSES) return 1;
                E->setRay(E->shadePoint, E->rayDir, E->raySpan, 0.0, 1e18);
                continue;
            }
            transparencyFactor = 1.0f / (1.0f - v.transparency);
        }
        passes = 0;

        Color sampleColour = unitColour;
        QuilContext* N = nullptr;
        if (v.chosenBRDF) {
            bool rejected = false;
            N = sampleLayer(*E, v, transparencyFactor, sampleColour, rejected);
            if (rejected) return 1;
        }
        if (!how.isLight && v.chosenBRDF && how.light) {
            if (LightSampler* sampler = how.light->newLightSampler(*E)) {
                v.nextEventLight = how.light;
                v.colour = directLight(*sampler, *E, *v.chosenBRDF, v) * v.layerWeight * v.layerProbability;
                how.light->deleteLightSampler(*E, sampler);
            }
        }
        if (!N) N = sampleFallback(*E, v, sampleColour, spawnFlags);

        // Survival by the vertex's average weight; the survivors carry its inverse.
        const Color weighted = sampleColour * v.layerWeight;
        const float w = (weighted.r + weighted.g + weighted.b) * v.layerProbability / 3.0f;
        if (!(w >= 1e-6f)) {
            E->releaseContext(N);
            return 1;
        }
        survival *= w;
        N->filterColor = E->filterColor * weighted * (v.layerProbability / w);
        v.sampleColour = sampleColour;
        path.length++;
        E = N;
    }
    start.releaseContext(E);
    return 1;
}

}  // namespace QUtils
