/*
 * Answers the core's questions about a ray that has hit one of an area light's triangles. The
 * hit's primitive ID is turned into a triangle index, triangleAt supplies the corners at the ray's
 * time, and normal, weights and hit point follow from those. Shading, visibility and identity
 * questions are passed to the light that the generator was built with.
 */
#include "lights/area/common/AreaLightGeomGen.h"

#include "lights/area/common/PhotoAreaLight.h"

namespace QUtils {

PluginInterface* AreaLightGeomGen::getInterface(InterfaceID id) {
    if (id == ShadeIDs::DefaultShadeData)
        return static_cast<DefaultQuilShadeData*>(this);
    if (id == LightInterfaceIDs::Light)
        return static_cast<LightInterface*>(areaLight);
    PluginBase* plugin = static_cast<PluginBase*>(static_cast<QuilLight*>(areaLight));
    if (id == LightInterfaceIDs::RTLight)
        return plugin->getInterface(id);
    // The qualified call skips the light's own override, so the extra interfaces that
    // PhotoAreaLight adds, such as GeomGen, are not offered through shade data.
    return plugin->PluginBase::getInterface(id);
}

int AreaLightGeomGen::shade(QuilContext& rc) {
    areaLight->shadeSurface(rc);
    return 0;
}

Vector* AreaLightGeomGen::getGeomNormal(Vector* out, const RayHit& ray) {
    Vector v[3];
    // The triangles start one after firstID: with firstID 10, hit ID 11 is triangle 0.
    triangleAt(int(ray.hitID) - firstID - 1, ray.time, v);
    *out = normalize(cross(v[1] - v[0], v[2] - v[0]));
    return out;
}

Vector* AreaLightGeomGen::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                              uint8_t lane) {
    const RayHit ray = bundleRay(rays, hits, lane);
    return getGeomNormal(out, ray);
}

void AreaLightGeomGen::setupHit(const RayHit& ray, HitInfo& info) {
    const int index = int(ray.hitID) - firstID - 1;
    Vector v[3];
    triangleAt(index, ray.time, v);
    const float u = ray.hitBary[1], w = ray.hitBary[2];
    info.primitive = ray.hitPrimitive;
    info.hitID = ray.hitID;
    info.faceIndex = index;
    info.shadeData = static_cast<Shadeable*>(this);
    info.quilShadeData = this;
    info.distance = ray.hitDistance;
    info.p0 = v[0];
    info.edge1 = v[1] - v[0];
    info.edge2 = v[2] - v[0];
    info.geomNormal = info.normal = normalize(cross(info.edge1, info.edge2));
    // The three weights add up to 1: u = 0.25 and w = 0.5 leave 0.25 for the first corner.
    info.bary[0] = 1.0f - u - w;
    info.bary[1] = u;
    info.bary[2] = w;
    // Summed in double precision, so the point keeps more digits than the float corners' own
    // arithmetic would give.
    info.point = TracePoint(v[0]) + TracePoint(info.edge1) * double(u) + TracePoint(info.edge2) * double(w);
}

void AreaLightGeomGen::setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices,
                                      unsigned count) {
    for (unsigned k = 0; k < count; ++k) {
        const int lane = rayIndices[k];
        setupHit(bundleRay(rays, hits, lane), hits.info[lane]);
    }
}

int AreaLightGeomGen::getNodeValue(int) {
    // The registration value is the core's word; the shade data hands back its low 32 bits.
    return int(reinterpret_cast<uintptr_t>(areaLight->geometryRegistrar()));
}

int AreaLightGeomGen::getPrimaryVisibility(int) { return areaLight->isInvisible() ? 0 : 1; }

int AreaLightGeomGen::getSecondNodeValue(int) { return areaLight->lightObjectID(); }

}  // namespace QUtils
