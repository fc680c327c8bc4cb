/*
 * Turns each particle into a copy of the instanced mesh's triangles and later answers hits on
 * those triangles. A build loads one motion sample, or the two ends of an interval, reserves a
 * contiguous range of triangle IDs and adds the corners to the scene collector. Shading reverses
 * the ID arithmetic to find particle and face, then recomputes the corners from the lists kept
 * since the build. Build must therefore run before any hit is filled, and both sides must use the
 * same numbering.
 */
#include "geometry/simple/particles/plugin/ParticleGeomGen.h"

#include <climits>

#include "geometry/mesh/SharedArrays.h"
#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleInstance.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

namespace {

SceneCollector* collectorOf(QuilRenderer* renderer) {
    return renderer ? renderer->getSequenceData()->collector : nullptr;
}

// Triangle IDs for faceCount faces of every particle from list index 1 on; false when there is
// no particle to build (one position or none) or the range does not fit.
bool reserveTriangles(SceneCollector* collector, int faceCount, int particleCount, int& first) {
    // The count includes list index 0, which is never built: 101 elements with 12 faces take 1200
    // IDs.
    if (faceCount <= 0 || particleCount <= 1) return false;
    // Widened before multiplying, so the product cannot overflow before it is compared with
    // INT_MAX.
    const long long total = (long long)faceCount * (particleCount - 1);
    if (total > INT_MAX) return false;
    first = collector->allocateFaceIDs(int(total));
    return true;
}

// Weight of the end sample at normalised time t over [t0, t1].
float endWeight(double t, float t0, float t1) { return t1 != t0 ? float((t - t0) / (t1 - t0)) : 0.0f; }

// What the record says of the hit's particle and face, given the triangle's index.
void fillCommon(const RayRecord& ray, IntersectionData& record, GeometryGenerator& gen, int particle, int face) {
    // The particle number is one less than the list index and is -1 when the hit could not be
    // numbered. These fields are set before the corners are checked, so they hold even when the
    // triangle part is left out.
    record.primitive = ray.hitPrimitive;
    record.shadeData = gen.getShadeData();
    record.quilShadeData = gen.getShadeDataPart();
    record.shadeInstance = gen.getShadeInstance();
    record.registration = gen.getInstanceHandle();
    record.hitID = ray.hitID;
    record.particleIndex[0] = record.particleIndex[1] = particle;
    record.faceIndex = face;
    record.distance = ray.hitDistance;
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    for (int k = 0; k < 3; ++k) record.bary[k] = ray.hitBary[k];
}

// The triangle's corner and edges, its normal (turned for mirroring nodes) as the geometric
// normal, and the smooth normal.
void fillTriangle(IntersectionData& record, const Vector c[3], int flipped, const Vector* smooth) {
    record.p0 = c[0];
    record.edge1 = c[1] - c[0];
    record.edge2 = c[2] - c[0];
    // The cross product is not normalised: its length is twice the triangle's area. Without a
    // smooth normal it serves as the shading normal too.
    Vector n = cross(record.edge1, record.edge2);
    if (flipped) n = -n;
    record.geomNormal = n;
    record.normal = smooth ? *smooth : n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MeshCopySample

void MeshCopySample::load(ParticleInstance* instance, int s, MeshInfo* sampleMesh, float fraction) {
    // The lists are read at the sample's own time, while the sprite matrix takes the normalised
    // fraction. A null mesh leaves no faces, which makes corners refuse every request.
    GeomParticleSystem* plugin = instance->plugin;
    const double time = instance->sampleTimes[s];
    plugin->readPositions(positions, time);
    plugin->readRadii(radii, time);
    plugin->readIds(ids, time);
    count = positions.count;
    // Stops where the ids end, so idAt stays inside its list. An empty id list does not limit the
    // count, because idAt then returns the index itself.
    if (ids.count > 0 && ids.count < count) count = ids.count;
    m = instance->sampleTransforms[s].m;
    offset = instance->sampleTransforms[s].offs.toVector();
    normalMatrix = instance->sampleNormalMatrices[s];
    sprites = plugin->getRenderType() == Sprites;
    sprite = sprites ? plugin->getSpriteMatrix(fraction) : Matrix(1.0f);
    mesh = sampleMesh;
    faces = mesh ? mesh->getFaces() : nullptr;
    faceCount = mesh ? mesh->getNumFaces() : 0;
}

bool MeshCopySample::corners(int i, int f, Vector out[3]) const {
    // Index 0 is refused because it is no particle. This also catches particle number -1 from
    // shading, which arrives here as index 0.
    if (!mesh || !faces || i < 1 || i >= count || f < 0 || f >= faceCount) return false;
    const int vertexCount = mesh->getNumVertices();
    const Vector* vertices = mesh->getVertices();
    const Vector p = positions.data[i];
    const float r = radiusAt(i);
    for (int k = 0; k < 3; ++k) {
        const int v = faces[3 * f + k];
        // Corners already written stay in the output on failure, so callers must use it only after
        // true.
        if (v < 0 || v >= vertexCount) return false;
        // For sprites the node's matrix moves only the centre and the sprite matrix alone shapes
        // the copy. For spheres the radius scales the vertex before the node's matrix: centre
        // (5,0,0), radius 2 and vertex (0,1,0) give (5,2,0) in node space.
        out[k] = sprites ? (m * p + offset) + sprite * vertices[v] : m * (p + vertices[v] * r) + offset;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// StaticParticleGeomGen

StaticParticleGeomGen::StaticParticleGeomGen(ParticleInstance* instance)
    : instance(instance), shadeData(0, instance), shadeInstance(0, instance), renderType(&instance->plugin->render_type) {}

uintptr_t StaticParticleGeomGen::getInstanceHandle() { return instance->registration; }

void StaticParticleGeomGen::build(QuilRenderer* renderer) {
    SceneCollector* collector = collectorOf(renderer);
    if (!collector) return;
    handle = collector->currentHandle();
    mesh = instance->sampleMeshes ? instance->sampleMeshes[0] : nullptr;
    if (!mesh) return;
    // Comes before any triangle is added, so the channels are loaded when hits on them are shaded.
    shadeInstance.loadData(instance->plugin);
    sample.load(instance, 0, mesh, 0.0f);
    faceCount = sample.faceCount;
    // On false no IDs were taken and no triangle is added.
    if (!reserveTriangles(collector, faceCount, sample.count, firstTriangle)) return;
    Vector c[3];
    // Triangles that corners refuse leave their ID unused; the numbering of the others does not
    // shift, which shading relies on.
    for (int i = 1; i < sample.count; ++i)
        for (int f = 0; f < faceCount; ++f)
            if (sample.corners(i, f, c))
                collector->addStaticTriangle(this, firstTriangle + faceCount * (i - 1) + f, c[0], c[1], c[2]);
}

void StaticParticleGeomGen::fillShadeRecord(const RayRecord& ray, IntersectionData& record) {
    // With first ID 100 and 12 faces, ID 125 gives local 25, so particle 2 and face 1, read back
    // from list index 3.
    const int local = ray.faceIndex - firstTriangle;
    const int particle = faceCount > 0 && local >= 0 ? local / faceCount : -1;
    const int face = faceCount > 0 && local >= 0 ? local % faceCount : 0;
    fillCommon(ray, record, *this, particle, face);
    Vector c[3];
    if (!sample.corners(particle + 1, face, c)) return;
    if (*renderType == Sprites) {
        fillTriangle(record, c, instance->flipped, nullptr);
        return;
    }
    // Normals go through the normal matrix rather than the point transform, as scaling would
    // otherwise tilt them.
    const Vector smooth = sample.normalMatrix * mesh->getSmoothNormal(face, Vector(ray.hitBary[0], ray.hitBary[1], ray.hitBary[2]));
    fillTriangle(record, c, instance->flipped, &smooth);
}

void StaticParticleGeomGen::fillShadeRecords(const RayRecord* lanes, IntersectionData* records, const int* laneIndices,
                                             int count) {
    // The same lane index selects both ray and record; entries of unlisted lanes stay untouched.
    for (int k = 0; k < count; ++k) fillShadeRecord(lanes[laneIndices[k]], records[laneIndices[k]]);
}

// ---------------------------------------------------------------------------------------------
// MovingParticleGeomGen

MovingParticleGeomGen::MovingParticleGeomGen(ParticleInstance* instance, int interval)
    : instance(instance),
      interval(interval),
      shadeData(interval, instance),
      shadeInstance(interval, instance),
      renderType(&instance->plugin->render_type) {}

uintptr_t MovingParticleGeomGen::getInstanceHandle() { return instance->registration; }

void MovingParticleGeomGen::build(QuilRenderer* renderer) {
    SceneCollector* collector = collectorOf(renderer);
    if (!collector) return;
    handle = collector->currentHandle();
    startMesh = instance->sampleMeshes ? instance->sampleMeshes[interval] : nullptr;
    endMesh = instance->nextMeshes ? instance->nextMeshes[interval] : nullptr;
    // Both ends are needed, since every moving triangle is given as a pair of corner sets.
    if (!startMesh || !endMesh) return;
    shadeInstance.loadMovingData(instance->plugin);
    const int n = instance->sampleCount;
    const double t0 = instance->sampleTimes[0], span = instance->sampleTimes[n - 1] - t0;
    for (int e = 0; e < 2; ++e) {
        // Fractions are relative to the whole motion range: samples at 0, 1 and 2 give interval 1
        // the fractions 0.5 and 1. A zero span gives 0 for both ends, and endWeight then keeps the
        // start pose.
        fractions[e] = span != 0.0 ? float((instance->sampleTimes[interval + e] - t0) / span) : 0.0f;
        ends[e].load(instance, interval + e, e ? endMesh : startMesh, fractions[e]);
    }
    // The start's faces serve both ends.
    ends[1].faces = ends[0].faces;
    // Face indices are now bounded by the start's count; corners still checks each vertex number
    // against the end mesh's own vertices.
    ends[1].faceCount = ends[0].faceCount;
    faceCount = ends[0].faceCount;
    // IDs are reserved by the start list, including particles that turn out to have no partner.
    if (!reserveTriangles(collector, faceCount, ends[0].count, firstTriangle)) return;
    allocateRefArray(partner, ends[0].count);
    Vector c0[3], c1[3];
    // Walks both lists once, which requires ids in ascending order. Start ids 3, 5, 8 against end
    // ids 3, 8, 9 pair the 3s, skip 5 and pair the 8s. Particles present only at the end are
    // passed over.
    for (int j = 1, i = 1; j < ends[0].count; ++j) {
        const int id = ends[0].idAt(j);
        while (i < ends[1].count && ends[1].idAt(i) < id) ++i;
        // Every remaining start id is at least as large, so none can find a partner.
        if (i >= ends[1].count) break;
        if (ends[1].idAt(i) != id) continue;  // gone by the interval's end
        // Kept for shading, because the same particle can sit at different indices in the two
        // lists.
        partner.data[j] = i;
        for (int f = 0; f < faceCount; ++f)
            if (ends[0].corners(j, f, c0) && ends[1].corners(i, f, c1))
                collector->addMovingTriangle(this, firstTriangle + faceCount * (j - 1) + f, c0, c1, fractions[0],
                                             fractions[1]);
    }
}

void MovingParticleGeomGen::fillShadeRecord(const RayRecord& ray, IntersectionData& record) {
    const int local = ray.faceIndex - firstTriangle;
    const int particle = faceCount > 0 && local >= 0 ? local / faceCount : -1;
    const int face = faceCount > 0 && local >= 0 ? local % faceCount : 0;
    fillCommon(ray, record, *this, particle, face);
    const int j = particle + 1;
    // Guards the partner lookup, which corners cannot do for an index out of range.
    if (j < 1 || j >= partner.count) return;
    Vector c0[3], c1[3], c[3];
    // A partner of 0 fails here, as corners refuses index 0.
    if (!ends[0].corners(j, face, c0) || !ends[1].corners(partner.data[j], face, c1)) return;
    // The ray's time is on the same scale as the fractions: time 0.75 between 0.5 and 1 gives
    // weight 0.5.
    const float a = endWeight(ray.time, fractions[0], fractions[1]);
    for (int k = 0; k < 3; ++k) c[k] = c0[k] * (1.0f - a) + c1[k] * a;
    if (*renderType == Sprites) {
        fillTriangle(record, c, instance->flipped, nullptr);
        return;
    }
    const Vector bary(ray.hitBary[0], ray.hitBary[1], ray.hitBary[2]);
    // Each end's normal is turned by its own sample's matrix before blending; the result is not
    // normalised here.
    const Vector smooth = (ends[0].normalMatrix * startMesh->getSmoothNormal(face, bary)) * (1.0f - a) +
                          (ends[1].normalMatrix * endMesh->getSmoothNormal(face, bary)) * a;
    fillTriangle(record, c, instance->flipped, &smooth);
}

void MovingParticleGeomGen::fillShadeRecords(const RayRecord* lanes, IntersectionData* records, const int* laneIndices,
                                             int count) {
    for (int k = 0; k < count; ++k) fillShadeRecord(lanes[laneIndices[k]], records[laneIndices[k]]);
}
