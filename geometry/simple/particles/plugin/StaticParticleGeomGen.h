// The mesh copies of a particle system with one motion sample: every particle's copy handed to
// the scene collector as static triangles.
#pragma once

#include "geometry/simple/particles/plugin/ParticleGeomGenBase.h"

class StaticParticleGeomGen final : public ParticleGeomGenBase<0> {
public:
    explicit StaticParticleGeomGen(ParticleInstance* instance) : ParticleGeomGenBase<0>(instance, 0) {}
    void build(QUtils::QuilRenderer* renderer);
    void setupHit(const QUtils::RayRecord& ray, QUtils::IntersectionData& record) override;

    MeshInfo* mesh = nullptr;

private:
    MeshCopySample sample;
};
