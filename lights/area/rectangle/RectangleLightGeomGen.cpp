#include "lights/area/rectangle/RectangleLightGeomGen.h"

#include <algorithm>

#include "lights/area/rectangle/RectangleLight.h"

namespace QUtils {

PluginInterface* RectangleLightGeomGen::getInterface(InterfaceID id) {
    if (id == ShadeIDs::DefaultShadeData)
        return static_cast<DefaultQuilShadeData*>(this);
    if (id == ShadeIDs::MappedSurface)
        return static_cast<MappedSurface*>(this);
    if (id == LightInterfaceIDs::Light)
        return static_cast<LightInterface*>(light);
    if (id == LightInterfaceIDs::RTLight)
        return static_cast<RTLightInterface*>(light);
    return static_cast<PluginBase*>(static_cast<QuilLight*>(light))->PluginBase::getInterface(id);
}

int RectangleLightGeomGen::shade(QuilContext& rc) {
    light->shadeSurface(rc);
    return 0;
}

void RectangleLightGeomGen::triangleAt(uint32_t id, double t, Vector corners[3]) const {
    const int index = int(id) - firstID - 1;
    const int second = index & 1;
    const int n = light->keyframeCount();
    auto pick = [second](const RectFrame& f, Vector out[3]) {
        out[0] = f.corners[0];
        out[1] = f.corners[second ? 2 : 1];
        out[2] = f.corners[second ? 3 : 2];
    };
    if (n < 2) {
        pick(light->staticFrame(), corners);
        return;
    }
    // Segment i spans the times i / (n - 1) to (i + 1) / (n - 1).
    const int i = std::min(n - 2, std::max(0, index / 2));
    const double t0 = double(i) / double(n - 1), t1 = double(i + 1) / double(n - 1);
    const float w = float((t - t0) / (t1 - t0));
    Vector a[3], b[3];
    pick(light->keyframe(i), a);
    pick(light->keyframe(i + 1), b);
    for (int k = 0; k < 3; ++k)
        corners[k] = a[k] * (1.0f - w) + b[k] * w;
}

Vector* RectangleLightGeomGen::getGeomNormal(Vector* out, const RayHit& ray) {
    Vector v[3];
    triangleAt(ray.hitID, ray.time, v);
    *out = normalize(cross(v[1] - v[0], v[2] - v[0]));
    return out;
}

Vector* RectangleLightGeomGen::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                                   uint8_t lane) {
    const RayHit ray = bundleRay(rays, hits, lane);
    return getGeomNormal(out, ray);
}

void RectangleLightGeomGen::setupHit(const RayHit& ray, HitInfo& info) {
    Vector v[3];
    triangleAt(ray.hitID, ray.time, v);
    const float u = ray.hitBary[1], w = ray.hitBary[2];
    info.primitive = ray.hitPrimitive;
    info.hitID = ray.hitID;
    info.faceIndex = int(ray.hitID) - firstID - 1;
    info.shadeData = static_cast<Shadeable*>(this);
    info.quilShadeData = this;
    info.distance = ray.hitDistance;
    info.p0 = v[0];
    info.edge1 = v[1] - v[0];
    info.edge2 = v[2] - v[0];
    info.geomNormal = info.normal = normalize(cross(info.edge1, info.edge2));
    info.bary[0] = 1.0f - u - w;
    info.bary[1] = u;
    info.bary[2] = w;
    info.point = TracePoint(v[0]) + TracePoint(info.edge1) * double(u) + TracePoint(info.edge2) * double(w);
}

void RectangleLightGeomGen::setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices,
                                           unsigned count) {
    for (unsigned k = 0; k < count; ++k) {
        const int lane = rayIndices[k];
        setupHit(bundleRay(rays, hits, lane), hits.info[lane]);
    }
}

int RectangleLightGeomGen::getNodeValue(int) {
    // The registration value is the core's word; the shade data hands back its low 32 bits.
    return int(reinterpret_cast<uintptr_t>(light->geometryRegistrar()));
}

int RectangleLightGeomGen::getPrimaryVisibility(int) { return light->isInvisible() ? 0 : 1; }

int RectangleLightGeomGen::getSecondNodeValue(int) { return light->lightObjectID(); }

Vector RectangleLightGeomGen::getUVW(const QuilContext& rc, int) {
    Vector facing;
    const RectFrame f = light->frameAt(rc.motionTime, facing);
    float u, v;
    f.toUV(rc.shadePoint, u, v);
    return Vector(1.0f - u, v, 0.0f);
}

Transform RectangleLightGeomGen::getUVWTransform(const QuilContext& rc, int channel) {
    Vector facing;
    const RectFrame f = light->frameAt(rc.motionTime, facing);
    Matrix m = f.inverse.m;
    const float su = 0.5f / f.u, sv = 0.5f / f.v;
    for (Vector& column : m.f) {
        column.x *= su;
        column.y *= sv;
    }
    return Transform(m, getUVW(rc, channel));
}

}  // namespace QUtils
