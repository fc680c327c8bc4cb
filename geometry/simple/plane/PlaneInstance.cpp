/*
 * Intersects rays with an infinite plane and describes the hits. compileGeometry takes the plane
 * from the first sample's transform and registers the primitive with the scene collector.
 * registeredWith remembers that collector, so that a recompile, a clear or the destructor can
 * withdraw the primitive again. Accepted hits go through setupHit, which derives the point, normal
 * and plane coordinates from the ray's distance.
 */
#include "geometry/simple/plane/PlaneInstance.h"

#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

namespace {

constexpr double kTouchLimit = -1e-12;
constexpr double kFarthestHit = 1e8;

// Signed distance (times |normal|) of the ray's point at t from the plane: the position in
// single precision, the sums in double.
double sideAt(const RayRecord& ray, double t, const Vector& point, const Vector& normal) {
    const Vector step = ray.dir * float(t);
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += (ray.origin[k] + double(step[k]) - double(point[k])) * double(normal[k]);
    return s;
}

}  // namespace

int PlanePrimitive::intersect(RayRecord& ray) {
    if (ray.skipID == identity()) return 0;
    const double t0 = ray.tmin, t1 = ray.tmax;
    const double s0 = sideAt(ray, t0, point, normal);
    const double s1 = sideAt(ray, t1, point, normal);
    // The ray's two ends must lie on opposite sides, so an end exactly on the plane is no hit.
    // Written as a negation, the test also turns away NaN.
    if (!(s0 * s1 < kTouchLimit)) return 0;
    // Sides of 2 and -6 give f = 2 / 8 = 0.25, so a ray from t 0 to 8 hits at 2. The signs differ
    // here, so the divisor is not zero.
    const double f = s0 / (s0 - s1);
    const double t = t0 * (1.0 - f) + t1 * f;
    if (!(t < ray.hitDistance && t < kFarthestHit)) return 0;
    ray.hitDistance = t;
    ray.hitPrimitive = this;
    ray.hitID = identity();
    return 1;
}

PlaneInstance::PlaneInstance(PluginBase* source, NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                             InstanceRegistrar* registrar, PluginBase* lightList, const TraceTransform& baseTransform,
                             int nodeValue2, const char* userAttributes, int primaryVisible)
    : BaseInstance(source, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                   userAttributes, primaryVisible),
      shadeData(this),
      shadeInstance(0, this) {
    primitive.owner = this;
}

// The collector was given a pointer to a member of this object, so it has to be withdrawn before
// the member goes.
PlaneInstance::~PlaneInstance() { unregisterPrimitive(); }

void PlaneInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                    int count) {
    unregisterPrimitive();
    BaseInstance::compileGeometry(renderer, transforms, times, count);
    if (sampleCount < 1) return;
    const TraceTransform& toWorld = sampleTransforms[0];
    primitive.point = toWorld.offs.toVector();
    // The local z axis in world space, not normalised: intersect needs just the signs and the
    // ratio of the two sides, which its length does not alter.
    primitive.normal = toWorld.m.f[2];
    shadeData.setObjectMapping(sampleInverses[0]);
    SceneCollector* collector = renderer ? renderer->getSequenceData()->collector : nullptr;
    if (!collector) return;
    collector->addInfinitePrimitive(&primitive, this, collector->currentHandle());
    registeredWith = collector;
}

int PlaneInstance::clearGeometry(QuilRenderer* renderer) {
    unregisterPrimitive();
    return BaseInstance::clearGeometry(renderer);
}

void PlaneInstance::unregisterPrimitive() {
    // Clearing the pointer below lets this run again without a second removal.
    if (!registeredWith) return;
    registeredWith->removeInfinitePrimitive(&primitive);
    registeredWith = nullptr;
}

void PlaneInstance::setupHit(const RayRecord& ray, IntersectionData& record) {
    record.primitive = &primitive;
    record.shadeData = shadeData.asShadeable();
    record.quilShadeData = shadeData.asQuilShadeData();
    record.shadeInstance = shadeInstance.asShadeInstance();
    record.registration = registration;
    record.hitID = ray.hitID;
    record.faceIndex = 0;
    record.distance = ray.hitDistance;
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    record.normal = primitive.normal;
    record.geomNormal = primitive.normal;
    if (sampleCount < 1) return;
    const Vector local = sampleInverses[0].transformPoint(record.point).toVector();
    // A local point (0.25, 0.5) gives weights 0.25, 0.25 and 0.5. They belong to the triangle with
    // corner p0 and the plane's x and y axes as edges, and turn negative outside it.
    record.bary[0] = 1.0f - local.x - local.y;
    record.bary[1] = local.x;
    record.bary[2] = local.y;
    record.p0 = sampleTransforms[0].offs.toVector();
    record.edge1 = sampleTransforms[0].m.f[0];
    record.edge2 = sampleTransforms[0].m.f[1];
}

void PlaneInstance::setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices, unsigned count) {
    for (unsigned k = 0; k < count; ++k) {
        const int lane = rayIndices[k];
        if (lane < rayBundleLanes) setupHit(bundleRay(rays, hits, lane), hits.info[lane]);
    }
}
