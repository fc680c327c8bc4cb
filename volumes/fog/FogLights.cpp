/*
 * Chooses which lights a stretch of fog sees and turns that light into fog colour. The choose
 * functions return the fog's own shade data, the caller's local filled with another or a combined
 * list, or null, and that pointer goes into the context made by spawnScatterContext. Light queries
 * on that context then run with MyWhiteBRDF, through inScatteredLight or through ScatterSampler.
 * The context needs a current hit point before such a query, which setMediumHit provides.
 */
#include "volumes/fog/FogLights.h"

#include <cmath>

#include "qutils/LightManager.h"

namespace fog {

using namespace QUtils;

namespace {

bool contains(PluginInterface* const* lights, int count, const PluginInterface* light) {
    for (int i = 0; i < count; ++i)
        if (lights[i] == light) return true;
    return false;
}

// Holds the object's lights combined with the fog's in local.
FogShadeData* holdCombined(PluginInterface* const* lights, int count, FogParams& params, FogShadeData& local) {
    // The table comes from local and the returned pointer is local itself, so the result is usable
    // only while the caller keeps local alive.
    LightTable& combined = local.scratchTable();
    combineLightLists(lights, count, params.lights, params.light_mode, combined);
    local.holdTable(&combined);
    return &local;
}

}  // namespace

// With object lights A, B and fog lights B, C, mode 3 gives B and mode 4 gives A, B, C. A null fog
// list counts as empty, so mode 3 then gives nothing and mode 4 the object's lights alone.
void combineLightLists(PluginInterface* const* objectLights, int objectCount, const LightTable* fogLights, int mode,
                       LightTable& table) {
    table.setCount(0);
    const int fogCount = fogLights ? fogLights->count() : 0;
    if (mode == Intersect) {
        for (int i = 0; i < fogCount; ++i)
            if (contains(objectLights, objectCount, (*fogLights)[i])) table.append((*fogLights)[i]);
    } else if (mode == Add) {
        for (int i = 0; i < objectCount; ++i) table.append(objectLights[i]);
        for (int i = 0; i < fogCount; ++i)
            if (!contains(objectLights, objectCount, (*fogLights)[i])) table.append((*fogLights)[i]);
    }
}

// Order does not matter. Checking one direction is enough because the counts are equal, provided
// that neither table repeats a light.
bool sameLightSet(const LightTable* a, const LightTable* b) {
    if (!a || !b) return !a && !b;
    if (a->count() != b->count()) return false;
    for (int i = 0; i < a->count(); ++i)
        if (!contains(b->data(), b->count(), (*a)[i])) return false;
    return true;
}

FogShadeData* chooseShadeData(QuilContext& rc, FogParams& params, FogShadeData& local) {
    const int mode = params.light_mode;
    LightListInterface* list = nullptr;
    if (mode != NoLights && mode != Override && rc.shadeData)
        list = static_cast<LightListInterface*>(rc.shadeData->getInterface(ShadeIDs::LightList));
    PluginBase* objectList = list ? list->getLightList() : nullptr;
    if (!objectList) return &params.shadeData;
    const NodeLightList& o = *static_cast<const NodeLightList*>(objectList);
    // Without fog lights there is nothing to combine, so the object's list is passed on as it is
    // in the combining modes too.
    if (mode == PerGizmo || !params.lights) {
        local.holdList(objectList);
        return &local;
    }
    // A negative count stands for every light of the scene.
    if (o.count < 0) {
        if (mode == Intersect) local.holdTable(params.lights);
        else if (mode == Add) local.holdList(objectList);
        else local.holdTable(&local.scratchTable());
        return &local;
    }
    return holdCombined(o.lights, o.count, params, local);
}

FogShadeData* chooseGizmoShadeData(EnvFogGizmoInterface* gizmo, FogParams& params, FogShadeData& local) {
    const int mode = params.light_mode;
    if (mode == NoLights || mode == Override) return &params.shadeData;
    LightTable* g = gizmo ? gizmo->getLights() : nullptr;
    // Under modes 3 and 4 a gizmo without lights falls back to the fog's own, while mode 1 returns
    // null, which spawnScatterContext stores as a null shadeData.
    if (!g) return mode == PerGizmo ? nullptr : &params.shadeData;
    if (mode == PerGizmo || !params.lights) {
        local.holdTable(g);
        return &local;
    }
    return holdCombined(g->data(), g->count(), params, local);
}

QuilContext* spawnScatterContext(QuilContext& rc, const Vector& a, const Vector& b, const FogParams& params,
                                 FogShadeData* shadeData) {
    QuilContext* spawned = rc.newSameContext();
    spawned->rayDir = normalize(b - a);
    spawned->hitDistance = 0.0;
    spawned->rayFlags |= params.scatter_gi ? 0x808000 : 0xA08000;
    spawned->rayWeight = Color(1.0f, 1.0f, 1.0f);
    spawned->scatterDepth = rc.scatterDepth + 1;
    spawned->shadeData = shadeData ? static_cast<QuilShadeData*>(shadeData) : nullptr;
    return spawned;
}

// Takes the calling context, whose scatterDepth is one less than the spawned one's. With
// scatter_bounces 2, depths 0 and 1 scatter and 2 does not; with 0 nothing scatters.
bool scatteringAllowed(const QuilContext& rc, const FogParams& params) {
    return rc.giDepth < params.scatter_bounces && rc.scatterDepth < params.scatter_bounces &&
           (params.scatter_gi || !(rc.rayFlags & QuilContext::RAY_GI));
}

Color inScatteredLight(QuilContext& spawned, const Color& c, float sigma) {
    MyWhiteBRDF brdf(c, sigma);
    const Color direct = spawned.evalLight(brdf);
    // The BRDF has already coloured the direct light, so only the diffuse part is multiplied by c
    // here.
    return spawned.evalDiffuse() * c + direct;
}

void setMediumHit(QuilContext& sc, IntersectionData& hit, const TracePoint& point, double distance, const Vector& dir,
                  PluginBase* ownerShadeData, PluginBase* ownerInstance) {
    hit = IntersectionData();
    hit.shadeData = ownerShadeData;
    hit.shadeInstance = ownerInstance;
    hit.distance = distance;
    hit.point = point;
    hit.normal = hit.geomNormal = -dir;
    // The shade data decides which lights the context sees. It is saved and put back because
    // setRayResult receives a hit that carries the owner's shade data, or null.
    PluginBase* const lightsFrom = sc.shadeData;
    sc.setRayResult(hit, 2);
    sc.shadeData = lightsFrom;
}

Color MyWhiteBRDF::getDiffuseColor(Color& light) {
    const Color result = color * light;
    light = Color();
    return result;
}

// The cosine only picks the side and does not scale the light. Flag 4 divides by half the
// extinction, so extinction must not be zero; the marches skip steps and points too thin to matter
// before they get here.
Color MyWhiteBRDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
                        int flags) {
    const Vector& n = sc.bumpedNormal;
    const double cosine = double(dir.x) * n.x + double(dir.y) * n.y + double(dir.z) * n.z;
    if (cosine < 0.0) return Color();
    Color result;
    if (flags & 1) {
        float k = 0.25f;
        QuilGlobalLightManager* manager = getLightManager(sc);
        if (manager && manager->weightsLightSamples(sc)) {
            const float p2 = probLight * probLight;
            // The weight rises with probLight towards 0.25: a probLight of 0.5 gives 0.25 * 0.25 /
            // 0.5 = 0.125.
            k = 0.25f * p2 / (0.25f + p2);
        }
        result = color * lightColor * k;
    }
    if (flags & 4) result = result / (0.5f * extinction);
    lightColor = rawColor = Color();
    return result;
}

void MyWhiteBRDF::traceForward(QuilContext& sc, int doDiffuse) {
    sc.mtlResult.color = doDiffuse ? sc.evalDiffuse() : Color();
    sc.mtlResult.transparency = Color();
    sc.mtlResult.alpha = Color(1.0f, 1.0f, 1.0f);
    sc.mtlResult.alphaTransparency = Color();
}

void ScatterSampler::sample(Color& result, const QuilContext& rc, QuilContext& spawned, float u, int) {
    ++samples;
    result = Color();
    // Draws an exponentially distributed free path: extinction 0.5 and u 0.6065 give t = 1. Such
    // paths already thin out as the transmittance does, so the result needs no transmittance
    // factor.
    const float t = -std::log(u) / extinction;
    // Written as a negation so that NaN is rejected too. A path that leaves the stretch still
    // counts in samples, which makes scattered / samples the fraction that stopped inside.
    if (!(t <= length)) return;
    const double f = double(t) / length;
    const TracePoint p(start.x + segment.x * f, start.y + segment.y * f, start.z + segment.z * f);
    const double distance = dot(p - spawned.rayOrigin, TracePoint(spawned.rayDir));
    setMediumHit(spawned, hit, p, distance, rc.rayDir, nullptr, nullptr);
    MyWhiteBRDF brdf(color, extinction);
    const Color direct = spawned.evalLight(brdf);
    QuilGlobalLightManager* manager = getLightManager(spawned);
    const Color indirect = manager ? manager->getDiffuseLighting(spawned) : Color();
    scattered += 1.0f;
    result = indirect * color + direct;
}

}  // namespace fog
