/*
 * Hands each particle's mesh copy to the scene collector as triangles, and works out a hit
 * triangle's corners again when a ray strikes it. build must run first, because setupHit reads the
 * mesh and sample it leaves behind.
 */
#include "geometry/simple/particles/plugin/StaticParticleGeomGen.h"

#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleInstance.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

void StaticParticleGeomGen::build(QuilRenderer* renderer) {
    SceneCollector* collector = sceneCollectorOf(renderer);
    if (!collector) return;
    handle = collector->currentHandle();
    mesh = instance->sampleMeshes ? instance->sampleMeshes[0] : nullptr;
    if (!mesh) return;
    shadeInstance.loadData(instance->plugin);
    sample.load(instance, 0, mesh, 0.0f);
    faceCount = sample.faceCount;
    if (!reserveTriangles(collector, sample.count)) return;
    Vector c[3];
    // With 12 faces, face 5 of element 3 gets offset 12 * 2 + 5 = 29. A triangle without corners
    // keeps its number unused.
    for (int i = 1; i < sample.count; ++i)
        for (int f = 0; f < faceCount; ++f)
            if (sample.corners(i, f, c))
                collector->addStaticTriangle(this, firstTriangle + faceCount * (i - 1) + f, c);
}

void StaticParticleGeomGen::setupHit(const RayRecord& ray, IntersectionData& record) {
    int particle, face;
    fillCommon(ray, record, particle, face);
    Vector c[3];
    if (!sample.corners(particle + 1, face, c)) return;
    // Sprites pass no smooth normal, so the mesh is not asked for one.
    if (*renderType == Sprites) {
        fillTriangle(record, c, nullptr);
        return;
    }
    const Vector bary(ray.hitBary[0], ray.hitBary[1], ray.hitBary[2]);
    const Vector smooth = sample.normalMatrix * mesh->getSmoothNormal(face, bary);
    fillTriangle(record, c, &smooth);
}
