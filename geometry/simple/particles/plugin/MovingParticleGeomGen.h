// The mesh copies of a particle system over one interval between consecutive motion samples:
// particles matched by id between the interval's ends (both id lists ascending) become moving
// triangles; a particle gone by the end has no copy.
#pragma once

#include "geometry/simple/particles/plugin/ParticleGeomGenBase.h"

class MovingParticleGeomGen final : public ParticleGeomGenBase<1> {
public:
    MovingParticleGeomGen(ParticleInstance* instance, int interval)
        : ParticleGeomGenBase<1>(instance, interval), interval(interval) {}
    void build(QUtils::QuilRenderer* renderer);
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;

    MeshInfo* startMesh = nullptr;
    MeshInfo* endMesh = nullptr;
    int interval;

private:
    MeshCopySample ends[2];
    float fractions[2] = {0.0f, 0.0f};
    // The end-list index matched to each start-list index (0: no partner).
    QUtils::RefArray<int> partner;
};
