/*
 * Holds the shared work of the mesh-copy generators: loading a motion sample, rebuilding a copy's
 * corners, reserving triangle IDs and filling hit records. A build sets the face count, reserves a
 * range and numbers its triangles from the first ID. On a hit, the bundle is split into single
 * rays, and fillCommon turns the ID back into particle and face. The triangle is then described
 * from corners recomputed out of the loaded sample.
 */
#include "geometry/simple/particles/plugin/ParticleGeomGenBase.h"

#include <climits>

#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleInstance.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

SceneCollector* sceneCollectorOf(QuilRenderer* renderer) {
    return renderer ? renderer->getSequenceData()->collector : nullptr;
}

// ---------------------------------------------------------------------------------------------
// MeshCopySample

void MeshCopySample::load(ParticleInstance* instance, int s, MeshInfo* sampleMesh, float fraction) {
    GeomParticleSystem* plugin = instance->plugin;
    const double time = instance->sampleTimes[s];
    plugin->readPositions(positions, time);
    plugin->readRadii(radii, time);
    plugin->readIds(ids, time);
    // Ids do not shorten the count here; a build that calls idAt for matching must call limitToIds
    // first.
    count = positions.count;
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
    // Index 0 holds no particle, so an unnumbered hit, whose particle -1 becomes index 0, is
    // refused as well.
    if (!mesh || !faces || i < 1 || i >= count || f < 0 || f >= faceCount) return false;
    const int vertexCount = mesh->getNumVertices();
    const Vector* vertices = mesh->getVertices();
    const Vector p = positions.data[i];
    const float r = radiusAt(i);
    for (int k = 0; k < 3; ++k) {
        const int v = faces[3 * f + k];
        if (v < 0 || v >= vertexCount) return false;
        // Sprite vertices bypass the node's matrix, which places only the centre; sphere vertices
        // are scaled by the radius about the centre and then transformed with it.
        out[k] = sprites ? (m * p + offset) + sprite * vertices[v] : m * (p + vertices[v] * r) + offset;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// ParticleGeomGenBase

template <int Moving>
ParticleGeomGenBase<Moving>::ParticleGeomGenBase(ParticleInstance* instance, int sampleIndex)
    : instance(instance),
      shadeData(sampleIndex, instance),
      shadeInstance(sampleIndex, instance),
      renderType(&instance->plugin->render_type) {}

template <int Moving>
uintptr_t ParticleGeomGenBase<Moving>::getInstanceObject() {
    return instance->registration;
}

template <int Moving>
void ParticleGeomGenBase<Moving>::setupHitBundle(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices,
                                                 unsigned count) {
    for (unsigned k = 0; k < count; ++k) {
        const int lane = rayIndices[k];
        // Skips indices beyond the bundle's width before they reach the lane arrays.
        if (lane >= rayBundleLanes) continue;
        RayRecord ray = bundleRay(rays, hits, lane);
        // Changes only the local copy of the ray. The single-ray path takes the triangle ID from
        // the face index, so it has to be set before setupHit.
        ray.faceIndex = int(ray.hitID);
        setupHit(ray, hits.info[lane]);
    }
}

template <int Moving>
bool ParticleGeomGenBase<Moving>::reserveTriangles(SceneCollector* collector, int particleCount) {
    // The face count must be set before this call. Index 0 is left out, so a list of 11 elements
    // with 20 faces takes 200 IDs.
    if (!collector || faceCount <= 0 || particleCount <= 1) return false;
    // Computed in 64 bits so that an oversized range is detected instead of wrapping.
    const long long total = (long long)faceCount * (particleCount - 1);
    if (total > INT_MAX) return false;
    firstTriangle = collector->allocateFaceIDs(int(total));
    return true;
}

template <int Moving>
void ParticleGeomGenBase<Moving>::fillCommon(const RayRecord& ray, IntersectionData& record, int& particle,
                                             int& face) {
    const int local = ray.faceIndex - firstTriangle;
    // A zero face count would divide by zero, and an ID below the range belongs to no copy; both
    // yield particle -1 and face 0.
    const bool numbered = faceCount > 0 && local >= 0;
    particle = numbered ? local / faceCount : -1;
    face = numbered ? local % faceCount : 0;
    record.primitive = ray.hitPrimitive;
    record.shadeData = getShadeData();
    record.quilShadeData = getSurfaceShadeData();
    record.shadeInstance = getShadeInstance();
    record.registration = getInstanceObject();
    record.hitID = ray.hitID;
    record.particleIndex[0] = record.particleIndex[1] = particle;
    record.faceIndex = face;
    record.distance = ray.hitDistance;
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    for (int k = 0; k < 3; ++k) record.bary[k] = ray.hitBary[k];
}

template <int Moving>
void ParticleGeomGenBase<Moving>::fillTriangle(IntersectionData& record, const Vector c[3],
                                               const Vector* smooth) const {
    record.p0 = c[0];
    record.edge1 = c[1] - c[0];
    record.edge2 = c[2] - c[0];
    Vector n = cross(record.edge1, record.edge2);
    // A mirroring transform reverses the winding of the corners, so the cross product is turned
    // back.
    if (instance->flipped) n = -n;
    record.geomNormal = n;
    record.normal = smooth ? *smooth : n;
}

// The member templates are defined in this source file, and the header declares both
// instantiations extern, so they must be produced here for other sources to link.
template class ParticleGeomGenBase<0>;
template class ParticleGeomGenBase<1>;
