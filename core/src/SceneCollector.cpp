/*
 * Keeps a scene as plain lists and finds the nearest hit of a ray by walking through them.
 * Generators hand in triangles with face IDs; intersect() tries the triangles, then the dynamic
 * primitives, then the infinite ones, all on the same RayRecord, and lets the owner of the final
 * hit fill in the IntersectionData. Mesh and material notices are merely counted, while GPU meshes
 * and handed-over generators are recorded. reset() empties the lists and starts the face numbering
 * again.
 */
#include "qutils/SceneCollector.h"

#include <cmath>

#include "qutils/ShadeInterfaces.h"

namespace QUtils {

void CollectedTriangle::cornersAt(double t, Vector out[3]) const {
    // An empty or reversed interval is treated as static, which also avoids dividing by zero.
    if (!moving || t1 <= t0) {
        for (int k = 0; k < 3; ++k) out[k] = start[k];
        return;
    }
    // With t0 = 0, t1 = 2 and t = 0.5, f is 0.25: three quarters start, one quarter end. f is not
    // clamped, so trace() skips moving triangles outside their interval before asking for corners.
    float f = float((t - t0) / (t1 - t0));
    for (int k = 0; k < 3; ++k) out[k] = start[k] * (1.0f - f) + end[k] * f;
}

TriangleSet::~TriangleSet() {}

int TriangleSet::addStaticTriangle(GeometryGenerator* owner, int faceID, const Vector vertices[3]) {
    CollectedTriangle tri;
    tri.owner = owner;
    tri.faceID = faceID;
    // end is filled as well because getBoundingBox() adds both sets of corners without looking at
    // moving.
    for (int k = 0; k < 3; ++k) tri.start[k] = tri.end[k] = vertices[k];
    triangles.push_back(tri);
    return 1;
}

int TriangleSet::addMovingTriangle(GeometryGenerator* owner, int faceID, const Vector start[3], const Vector end[3],
                                   float t0, float t1) {
    CollectedTriangle tri;
    tri.owner = owner;
    tri.faceID = faceID;
    tri.moving = 1;
    for (int k = 0; k < 3; ++k) {
        tri.start[k] = start[k];
        tri.end[k] = end[k];
    }
    tri.t0 = t0;
    tri.t1 = t1;
    triangles.push_back(tri);
    return 1;
}

namespace {

// Double-precision ray/triangle test; both sides hit. Distance and weights of corners 1, 2.
bool hitTriangle(const RayRecord& ray, const Vector p[3], double& dist, double& u, double& v) {
    // Coordinates are widened before the subtraction, so that small edges far from the origin lose
    // less precision.
    const double e1[3] = {double(p[1].x) - p[0].x, double(p[1].y) - p[0].y, double(p[1].z) - p[0].z};
    const double e2[3] = {double(p[2].x) - p[0].x, double(p[2].y) - p[0].y, double(p[2].z) - p[0].z};
    const double d[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
    const double s[3] = {ray.origin.x - p[0].x, ray.origin.y - p[0].y, ray.origin.z - p[0].z};
    const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    // Zero means that the ray runs parallel to the plane or the triangle has no area. There is no
    // tolerance, so very small triangles can still be hit.
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double inv = 1.0 / det;
    u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) * inv;
    if (u < 0.0 || u > 1.0) return false;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
    if (v < 0.0 || u + v > 1.0) return false;
    // Measured in lengths of ray.dir, and negative behind the origin; the caller does the range
    // check.
    dist = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    return true;
}

}  // namespace

int TriangleSet::trace(RayRecord& ray, GeometryGenerator** owner) const {
    // Starting from tmax drops hits at or beyond it. At equal distances the triangle added first
    // wins, as a later one must be strictly nearer.
    double best = ray.tmax;
    const CollectedTriangle* hit = nullptr;
    double hitU = 0.0, hitV = 0.0;
    for (const CollectedTriangle& tri : triangles) {
        // Leaves out the triangle that the ray is told to skip, such as the one it starts from.
        if (uint32_t(tri.faceID) == ray.skipID) continue;
        if (tri.moving && (ray.time < tri.t0 || ray.time > tri.t1)) continue;
        Vector p[3];
        tri.cornersAt(ray.time, p);
        double dist, u, v;
        if (!hitTriangle(ray, p, dist, u, v) || dist <= ray.tmin || dist >= best) continue;
        best = dist;
        hit = &tri;
        hitU = u;
        hitV = v;
    }
    // A miss leaves the ray record as it came in.
    if (!hit) return 0;
    ray.hitDistance = best;
    // The three weights add up to 1: hitU = 0.2 and hitV = 0.3 leave 0.5 for corner 0.
    ray.hitBary[0] = float(1.0 - hitU - hitV);
    ray.hitBary[1] = float(hitU);
    ray.hitBary[2] = float(hitV);
    ray.faceIndex = hit->faceID;
    ray.hitID = uint32_t(hit->faceID);
    ray.hitPrimitive = hit->owner;
    ray.hitTriangle = hit;
    if (owner) *owner = hit->owner;
    return 1;
}

// Returns the first ID of a consecutive block: with nextFaceID at 10, a count of 3 returns 10 and
// moves it to 13. A count of zero or less reserves nothing.
int SceneCollector::allocateFaceIDs(int count) {
    int first = nextFaceID;
    nextFaceID += count > 0 ? count : 0;
    return first;
}

void SceneCollector::announceMesh(MeshInfo*, const TraceTransform*, int) { ++announcedMeshes; }

void SceneCollector::meshComplete(QuilStaticGeometry*, QuilStaticGeometry*) { ++completedMeshes; }

void SceneCollector::addGPUMesh(MeshInfoBase* mesh, const TraceTransform& transform, int id) {
    gpuMeshes.push_back({mesh, transform, id});
}

void SceneCollector::addGenerator(GeometryGenerator* generator, InstanceRegistrar* registration) {
    handOvers.push_back({generator, registration});
}

void SceneCollector::materialChanged(QuilStaticGeometry*, NodeMaterial*, NodeMaterial*) { ++materialChanges; }

int SceneCollector::intersect(RayRecord& ray, IntersectionData& record) const {
    GeometryGenerator* owner = nullptr;
    int found = trace(ray, &owner);
    // Generating on-demand primitives fills a cache; the collected scene stays as it was. The
    // walk lasts until the hit is set up: a collapse must not free the primitive hit first.
    SceneCollector& raycaster = const_cast<SceneCollector&>(*this);
    Walk walk(raycaster);
    if (raycaster.traceDynamic(ray, &owner)) found = 1;
    // Each success replaces the owner, so a primitive's intersect() must accept only hits nearer
    // than the one already in the ray.
    for (const InfiniteEntry& entry : infinite)
        if (entry.primitive->intersect(ray)) {
            found = 1;
            owner = entry.generator;
        }
    if (!found) return 0;
    // A hit without an owner still returns 1, but record is then not filled in.
    if (owner) owner->setupHit(ray, record);
    return 1;
}

// Keeps the pointer, so the primitive must outlive its entry. Each call takes a new ID, even for a
// primitive added before.
void SceneCollector::addInfinitePrimitive(InfinitePrimitive* primitive, GeometryGenerator* generator,
                                          uintptr_t handle) {
    primitive->primitiveId = static_cast<uint32_t>(reserveIds(1));
    infinite.push_back({primitive, generator, handle});
}

void SceneCollector::removeInfinitePrimitive(InfinitePrimitive* primitive) {
    for (size_t i = 0; i < infinite.size(); ++i)
        if (infinite[i].primitive == primitive) {
            // Erasing shifts the later entries, so the loop ends here; one call removes one entry.
            infinite.erase(infinite.begin() + static_cast<long>(i));
            return;
        }
}

void SceneCollector::reset() {
    infinite.clear();
    clearTriangles();
    forgetAll();
    announcedMeshes = completedMeshes = materialChanges = 0;
    // IDs handed out before the reset will be issued again, so generators must allocate new ones.
    nextFaceID = 0;
    gpuMeshes.clear();
    handOvers.clear();
}

int SceneCollector::addStaticTriangle(GeometryGenerator* owner, int faceID, const Vector vertices[3]) {
    // The class name in front is needed: without it the method would call itself without end.
    return TriangleSet::addStaticTriangle(owner, faceID, vertices);
}

int SceneCollector::addMovingTriangle(GeometryGenerator* owner, int faceID, const Vector start[3],
                                      const Vector end[3], float t0, float t1) {
    return TriangleSet::addMovingTriangle(owner, faceID, start, end, t0, t1);
}

// Only marks the primitive with its owner and ID; it joins no list here.
int SceneCollector::addGenericPrimitive(GenericPrimitive* primitive, GeometryGenerator* owner, int id) {
    primitive->owner = owner;
    primitive->primitiveId = static_cast<uint32_t>(id);
    return 1;
}

// Corners move in straight lines, so a box around start and end also holds every position between
// them. Infinite primitives are not included.
StaticBox SceneCollector::getBoundingBox() {
    StaticBox box;
    for (const CollectedTriangle& tri : triangles)
        for (int k = 0; k < 3; ++k) {
            box.add(tri.start[k]);
            box.add(tri.end[k]);
        }
    return box;
}

int BSDFShadeable::shade(QuilContext&) { return 0; }

}  // namespace QUtils

namespace QUtils {

RayRecord contextRay(const QuilContext& rc) {
    RayRecord ray;
    ray.origin = rc.rayOrigin;
    ray.dir = rc.raySpan;
    ray.tmin = rc.rayStart;
    ray.tmax = rc.rayEnd;
    ray.time = float(rc.motionTime);
    ray.threadIndex = rc.threadIndex;
    ray.shadeIndex = rc.shadeIndex;
    ray.shadeStamp = rc.shadeStamp;
    return ray;
}

// Any hit counts as fully opaque. The search works on a ray built from the context, so rc stays
// unchanged.
Color CollectorOccluder::opacity(const QuilContext& rc) {
    RayRecord ray = contextRay(rc);
    ray.skipID = rc.skipTag;
    return collector.trace(ray) ? Color(1.0f, 1.0f, 1.0f) : Color();
}

}  // namespace QUtils
