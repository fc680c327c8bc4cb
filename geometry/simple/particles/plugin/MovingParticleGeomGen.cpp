/*
 * Turns the mesh copies of one motion interval into moving triangles and rebuilds the hit triangle
 * for shading. The build step loads both ends, pairs particles by id and records the pairs; the
 * hit step uses them to find the same triangle at both ends and blend it at the ray's time. Both
 * steps must therefore number triangles alike.
 */
#include "geometry/simple/particles/plugin/MovingParticleGeomGen.h"

#include "geometry/mesh/SharedArrays.h"
#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "geometry/simple/particles/plugin/ParticleInstance.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

namespace {

// Weight of the end sample at normalised time t over [t0, t1].
float endWeight(double t, float t0, float t1) { return t1 != t0 ? float((t - t0) / (t1 - t0)) : 0.0f; }

}  // namespace

void MovingParticleGeomGen::build(QuilRenderer* renderer) {
    SceneCollector* collector = sceneCollectorOf(renderer);
    if (!collector) return;
    handle = collector->currentHandle();
    startMesh = instance->sampleMeshes ? instance->sampleMeshes[interval] : nullptr;
    endMesh = instance->nextMeshes ? instance->nextMeshes[interval] : nullptr;
    if (!startMesh || !endMesh) return;
    shadeInstance.loadMovingData(instance->plugin);
    const int n = instance->sampleCount;
    const double t0 = instance->sampleTimes[0], span = instance->sampleTimes[n - 1] - t0;
    for (int e = 0; e < 2; ++e) {
        // Sample times 10, 10.5 and 11 give interval 1 the fractions 0.5 and 1. If the times
        // coincide, both are 0 and endWeight keeps the start.
        fractions[e] = span != 0.0 ? float((instance->sampleTimes[interval + e] - t0) / span) : 0.0f;
        ends[e].load(instance, interval + e, e ? endMesh : startMesh, fractions[e]);
        ends[e].limitToIds();
    }
    // The start's faces serve both ends.
    ends[1].faces = ends[0].faces;
    ends[1].faceCount = ends[0].faceCount;
    faceCount = ends[0].faceCount;
    if (!reserveTriangles(collector, ends[0].count)) return;
    allocateRefArray(partner, ends[0].count);
    Vector c0[3], c1[3];
    for (int j = 1, i = 1; j < ends[0].count; ++j) {
        // Both indices only move forward, which needs ascending ids. Particles start at index 1,
        // as 0 means no partner. Start ids 3, 5, 8 against end ids 3, 8, 9 pair index 1 with 1 and
        // 3 with 2.
        const int id = ends[0].idAt(j);
        while (i < ends[1].count && ends[1].idAt(i) < id) ++i;
        if (i >= ends[1].count) break;
        if (ends[1].idAt(i) != id) continue;  // gone by the interval's end
        partner.data[j] = i;
        for (int f = 0; f < faceCount; ++f)
            if (ends[0].corners(j, f, c0) && ends[1].corners(i, f, c1))
                collector->addMovingTriangle(this, firstTriangle + faceCount * (j - 1) + f, c0, c1, fractions[0],
                                             fractions[1]);
    }
}

void MovingParticleGeomGen::setupHit(const RayRecord& ray, IntersectionData& record) {
    int particle, face;
    fillCommon(ray, record, particle, face);
    // Undoes the j - 1 used for the triangle numbers.
    const int j = particle + 1;
    if (j < 1 || j >= partner.count) return;
    Vector c0[3], c1[3], c[3];
    if (!ends[0].corners(j, face, c0) || !ends[1].corners(partner.data[j], face, c1)) return;
    const float a = endWeight(ray.time, fractions[0], fractions[1]);
    for (int k = 0; k < 3; ++k) c[k] = c0[k] * (1.0f - a) + c1[k] * a;
    if (*renderType == Sprites) {
        fillTriangle(record, c, nullptr);
        return;
    }
    const Vector bary(ray.hitBary[0], ray.hitBary[1], ray.hitBary[2]);
    // Each end's normal is turned by its own matrix before blending, since the copy may rotate or
    // scale over the interval.
    const Vector smooth = (ends[0].normalMatrix * startMesh->getSmoothNormal(face, bary)) * (1.0f - a) +
                          (ends[1].normalMatrix * endMesh->getSmoothNormal(face, bary)) * a;
    fillTriangle(record, c, &smooth);
}
