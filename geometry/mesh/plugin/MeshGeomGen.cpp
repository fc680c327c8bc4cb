/*
 * Turns an instance's mesh into world-space triangles for the scene collector and rebuilds the hit
 * triangle when a ray strikes one. In setup each generator reserves a run of face IDs, one per
 * mesh face, and registers the triangles under them. setupHit subtracts the first ID from the
 * ray's hit ID to get the face back, then transforms that face again instead of storing world
 * positions. The moving generator does this at both ends of its interval and blends by ray time.
 * setup must therefore run before hits are resolved.
 */
#include "geometry/mesh/plugin/MeshGeomGen.h"

#include "geometry/mesh/plugin/GeomStaticMesh.h"
#include "geometry/mesh/plugin/MeshInstance.h"
#include "qutils/QuilRenderer.h"

using QUtils::IntersectionData;
using QUtils::RayRecord;
using QUtils::TracePoint;
using QUtils::TraceTransform;
using QUtils::Vector;

// The index array holds three entries per face, so face 2 reads entries 6, 7 and 8. The face
// number itself isn't checked; callers keep it in range. On a false return some corners may
// already be written, so the triangle must be discarded.
bool WorldTriangle::fromMesh(MeshInfo* mesh, int face, const TraceTransform& tm) {
    const int* corners = mesh->getFaces() + 3 * face;
    const int numVertices = mesh->getNumVertices();
    const Vector* vertices = mesh->getVertices();
    for (int k = 0; k < 3; ++k) {
        if (corners[k] < 0 || corners[k] >= numVertices) return false;
        p[k] = tm.transformPoint(TracePoint(vertices[corners[k]])).toVector();
    }
    return true;
}

namespace {

// Where triangles go. Null members mean that target is absent, and the setup methods test for
// this.
struct CollectorAndEnvironment {
    QUtils::SceneCollector* collector = nullptr;
    QUtils::SequenceDataEnvironmentGeometry* environment = nullptr;
    QUtils::RayServerInterface* server = nullptr;
};

// Without a renderer or sequence data all members stay null. The environment and its server are
// looked up only when the plug-in's environment flag is set.
CollectorAndEnvironment findCollectors(QUtils::QuilRenderer* renderer, const MeshInstance* instance) {
    CollectorAndEnvironment found;
    QUtils::QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    if (!sequence) return found;
    found.collector = sequence->collector;
    if (instance->getSourcePlugin()->getEnvironmentGeometry()) {
        found.environment = static_cast<QUtils::SequenceDataEnvironmentGeometry*>(
            sequence->getInterface(QUtils::SequenceDataEnvironmentGeometry::interfaceID));
        if (found.environment) found.server = found.environment->getRayServer();
    }
    return found;
}

// The parts of the record that do not depend on the triangle's motion.
void fillHitWords(QUtils::GeometryGenerator& gen, const RayRecord& ray, IntersectionData& record) {
    record.primitive = &gen;
    record.shadeData = gen.getShadeData();
    record.shadeInstance = gen.getShadeInstance();
    record.quilShadeData = gen.getSurfaceShadeData();
    record.registration = gen.getInstanceObject();
    record.reserved = 0;
    record.hitID = ray.hitID;
    record.distance = ray.hitDistance;
    // The hit distance scales ray.dir as it is, so it equals a length in world units only when the
    // direction has unit length.
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    for (int k = 0; k < 3; ++k) record.bary[k] = ray.hitBary[k];
}

// Stores the triangle as one corner and two edges. The geometric normal is left unnormalised, its
// length being twice the area: edges (1,0,0) and (0,2,0) give (0,0,2), or (0,0,-2) when flipped.
void fillTriangle(const WorldTriangle& tri, bool flipped, IntersectionData& record) {
    record.p0 = tri.p[0];
    record.edge1 = tri.p[1] - tri.p[0];
    record.edge2 = tri.p[2] - tri.p[0];
    const Vector n = QUtils::cross(record.edge1, record.edge2);
    record.geomNormal = flipped ? -n : n;
}

Vector hitBary(const RayRecord& ray) { return Vector(ray.hitBary[0], ray.hitBary[1], ray.hitBary[2]); }

}  // namespace

// ---------------------------------------------------------------------------------------------

StaticMeshGeomGen::StaticMeshGeomGen(MeshInstance* instance, QUtils::BaseMeshShadeData<0>* shadeData)
    : instance(instance), shadeData(shadeData), shadeInstance(0, instance) {}

void StaticMeshGeomGen::setup(QUtils::QuilRenderer* renderer) {
    const CollectorAndEnvironment sinks = findCollectors(renderer, instance);
    collector = sinks.collector;
    // Set ahead of the collector test, so the mesh pointer is valid even when nothing gets
    // registered.
    mesh = instance->sampleMeshes[0];
    if (!collector) return;
    primitiveId = static_cast<uint32_t>(collector->getTag());
    const int numFaces = mesh->getNumFaces();
    firstFaceID = collector->allocateFaceIDs(numFaces);
    collector->announceMesh(mesh, instance->sampleTransforms, firstFaceID);
    const TraceTransform& tm = instance->sampleTransforms[0];
    for (int f = 0; f < numFaces; ++f) {
        WorldTriangle tri;
        // A skipped face still uses up its ID. If IDs start at 1000 and face 3 is bad, face 4
        // keeps 1004, and setupHit's subtraction stays correct.
        if (!tri.fromMesh(mesh, f, tm)) continue;
        collector->addStaticTriangle(this, firstFaceID + f, tri.p);
        if (sinks.server) sinks.server->addStaticTriangle(this, firstFaceID + f, tri.p);
    }
    if (sinks.environment) sinks.environment->objectReported();
    collector->meshComplete(instance, instance);
}

uintptr_t StaticMeshGeomGen::getInstanceObject() { return instance->registration; }

// With a first ID of 1000, hit ID 1007 means face 7. The shading pointers, point and face index
// are filled first; a face out of range or with a bad corner returns with the normals and triangle
// untouched.
void StaticMeshGeomGen::setupHit(const RayRecord& ray, IntersectionData& record) {
    fillHitWords(*this, ray, record);
    const int face = int(ray.hitID) - firstFaceID;
    record.faceIndex = face;
    WorldTriangle tri;
    if (face < 0 || face >= mesh->getNumFaces() || !tri.fromMesh(mesh, face, instance->sampleTransforms[0])) return;
    record.normal = instance->sampleNormalMatrices[0] * mesh->getSmoothNormal(face, hitBary(ray));
    fillTriangle(tri, instance->flipped != 0, record);
}

void StaticMeshGeomGen::setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                                 unsigned count) {
    // k walks the list of lanes to fill, and results go to the lane's own slot. For indices {0, 3}
    // and a count of 2, slots 0 and 3 are written, not 0 and 1.
    for (unsigned k = 0; k < count; ++k) {
        const int lane = rayIndices[k];
        setupHit(QUtils::bundleRay(rays, hits, lane), hits.info[lane]);
    }
}

// ---------------------------------------------------------------------------------------------

MovingMeshGeomGen::MovingMeshGeomGen(MeshInstance* instance, int interval, QUtils::BaseMeshShadeData<1>* shadeData)
    : instance(instance),
      startMesh(instance->sampleMeshes[interval]),
      endMesh(instance->nextMeshes[interval]),
      firstMesh(instance->firstMeshes[interval]),
      interval(interval),
      shadeData(shadeData),
      shadeInstance(interval, instance) {}

// Maps the sample time onto 0 to 1 over the whole sample span. Sample times 10, 12 and 20 place
// interval 1 between 0.2 and 1. The first and last times must differ.
double MovingMeshGeomGen::startTime() const {
    const double* t = instance->sampleTimes;
    return (t[interval] - t[0]) / (t[instance->sampleCount - 1] - t[0]);
}

double MovingMeshGeomGen::endTime() const {
    const double* t = instance->sampleTimes;
    return (t[interval + 1] - t[0]) / (t[instance->sampleCount - 1] - t[0]);
}

void MovingMeshGeomGen::setup(QUtils::QuilRenderer* renderer) {
    const CollectorAndEnvironment sinks = findCollectors(renderer, instance);
    QUtils::SceneCollector* collector = sinks.collector;
    if (!collector) return;
    primitiveId = static_cast<uint32_t>(collector->getTag());
    const int numFaces = startMesh->getNumFaces();
    firstFaceID = collector->allocateFaceIDs(numFaces);
    const TraceTransform& tm0 = instance->sampleTransforms[interval];
    const TraceTransform& tm1 = instance->sampleTransforms[interval + 1];
    const double t0 = startTime(), t1 = endTime();
    for (int f = 0; f < numFaces; ++f) {
        WorldTriangle a, b;
        // A face needs valid corners at both ends. Both meshes are read with the same face number,
        // so they must number their faces alike.
        if (!a.fromMesh(startMesh, f, tm0) || !b.fromMesh(endMesh, f, tm1)) continue;
        collector->addMovingTriangle(this, firstFaceID + f, a.p, b.p, float(t0), float(t1));
        if (sinks.server) sinks.server->addMovingTriangle(this, firstFaceID + f, a.p, b.p, float(t0), float(t1));
    }
    if (sinks.environment) sinks.environment->objectReported();
}

uintptr_t MovingMeshGeomGen::getInstanceObject() { return instance->registration; }

void MovingMeshGeomGen::setupHit(const RayRecord& ray, IntersectionData& record) {
    fillHitWords(*this, ray, record);
    const int face = int(ray.hitID) - firstFaceID;
    record.faceIndex = face;
    WorldTriangle a, b;
    const int i = interval;
    if (face < 0 || face >= startMesh->getNumFaces() || !a.fromMesh(startMesh, face, instance->sampleTransforms[i]) ||
        !b.fromMesh(endMesh, face, instance->sampleTransforms[i + 1]))
        return;
    const double t0 = startTime(), t1 = endTime();
    // Ray time is on the same normalised scale as t0 and t1; f is its place within this interval.
    // For 0.2 to 1, a ray at 0.4 gives 0.25. The interval must not have zero length.
    const float f = float((double(ray.time) - t0) / (t1 - t0));
    const Vector bary = hitBary(ray);
    const Vector n0 = instance->sampleNormalMatrices[i] * startMesh->getSmoothNormal(face, bary);
    const Vector n1 = instance->sampleNormalMatrices[i + 1] * endMesh->getSmoothNormal(face, bary);
    // A linear blend of two directions is generally shorter than either, and it isn't normalised
    // here.
    record.normal = n0 * (1.0f - f) + n1 * f;
    WorldTriangle atTime;
    // Corners move in straight lines between the two world positions that setup registered. Both
    // have to use the same meshes and transforms, or the record would describe a different
    // triangle.
    for (int k = 0; k < 3; ++k) atTime.p[k] = a.p[k] * (1.0f - f) + b.p[k] * f;
    fillTriangle(atTime, instance->flipped != 0, record);
}

void MovingMeshGeomGen::setupHitBundle(const QUtils::RayBundle& rays, QUtils::HitBundle& hits, const uint8_t* rayIndices,
                                 unsigned count) {
    for (unsigned k = 0; k < count; ++k) {
        const int lane = rayIndices[k];
        setupHit(QUtils::bundleRay(rays, hits, lane), hits.info[lane]);
    }
}
