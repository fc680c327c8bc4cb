/*
 * Owns the generators that supply a particle system's mesh copies, and rebuilds them at every
 * compile. The base compile runs first, as the generators read the instance's samples, meshes and
 * transforms. One sample gives a static generator, more give a moving one per interval.
 */
#include "geometry/simple/particles/plugin/ParticleInstance.h"

#include "geometry/simple/particles/plugin/GeomParticleSystem.h"

using namespace QUtils;

ParticleInstance::ParticleInstance(GeomParticleSystem* plugin, NodeMaterial* material, BSDFInterface* bsdf,
                                   int nodeValue1, InstanceRegistrar* registrar, PluginBase* lightList,
                                   const TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                                   int primaryVisible)
    : BaseMeshInstance(plugin, plugin, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                       userAttributes, primaryVisible),
      plugin(plugin) {}

ParticleInstance::~ParticleInstance() { deleteGenerators(); }

void ParticleInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                       int count) {
    // Old generators hold mesh pointers from the previous compile, so they go before the base
    // compile.
    deleteGenerators();
    BaseMeshInstance::compileGeometry(renderer, transforms, times, count);
    if (sampleCount < 1) return;
    if (sampleCount == 1) {
        staticGen = new StaticParticleGeomGen(this);
        staticGen->build(renderer);
        return;
    }
    // The parentheses null the array, so deleteGenerators can run on a partly filled one.
    movingGens = new MovingParticleGeomGen*[sampleCount - 1]();
    movingCount = sampleCount - 1;
    for (int i = 0; i < movingCount; ++i) {
        movingGens[i] = new MovingParticleGeomGen(this, i);
        movingGens[i]->build(renderer);
    }
}

int ParticleInstance::clearGeometry(QuilRenderer* renderer) {
    deleteGenerators();
    return BaseMeshInstance::clearGeometry(renderer);
}

// Deleting null does nothing, and the resets make repeated calls harmless.
void ParticleInstance::deleteGenerators() {
    for (int i = 0; i < movingCount; ++i) delete movingGens[i];
    delete[] movingGens;
    movingGens = nullptr;
    movingCount = 0;
    delete staticGen;
    staticGen = nullptr;
}
