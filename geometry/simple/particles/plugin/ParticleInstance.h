// The scene node of a particle system rendered as spheres or sprites: a mesh instance whose
// mesh source is the particle plug-in (which forwards to the instanced mesh). Every compile
// builds one generator for a single motion sample, or one per interval between consecutive
// samples, which hand the mesh copies to the scene collector.
#pragma once

#include "geometry/mesh/BaseInstance.h"
#include "geometry/simple/particles/plugin/MovingParticleGeomGen.h"
#include "geometry/simple/particles/plugin/StaticParticleGeomGen.h"

class GeomParticleSystem;

class ParticleInstance final : public QUtils::BaseMeshInstance {
public:
    ParticleInstance(GeomParticleSystem* plugin, QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                     int nodeValue1, QUtils::InstanceRegistrar* registrar, PluginBase* lightList,
                     const QUtils::TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                     int primaryVisible);
    ~ParticleInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    // Hits are shaded through the generators.
    PluginBase* getShadeData(QUtils::QuilContext&) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext&) override { return nullptr; }

    StaticParticleGeomGen* staticGen = nullptr;
    MovingParticleGeomGen** movingGens = nullptr;
    int movingCount = 0;
    GeomParticleSystem* plugin;

private:
    void deleteGenerators();
};
