/*
 * Puts the top primitives of particles drawn as points or streaks into the scene collector and
 * takes them out again. A compile drops the previous primitives, runs the base compile, then
 * registers disks or streaks by the render type. The collector is remembered from registration to
 * release, because release has to address the one that holds the primitives. Recompiling, clearing
 * and destruction share that release, which may run repeatedly.
 */
#include "geometry/simple/particles/plugin/ParticleDynamicInstance.h"

#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

ParticleDynamicInstance::ParticleDynamicInstance(GeomParticleSystem* plugin, NodeMaterial* material,
                                                 BSDFInterface* bsdf, int nodeValue1, InstanceRegistrar* registrar,
                                                 PluginBase* lightList, const TraceTransform& baseTransform,
                                                 int nodeValue2, const char* userAttributes, int primaryVisible)
    : BaseInstance(plugin, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                   userAttributes, primaryVisible),
      plugin(plugin) {}

ParticleDynamicInstance::~ParticleDynamicInstance() { releasePrimitives(); }

void ParticleDynamicInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms,
                                              const double* times, int count) {
    SceneCollector* sink = renderer ? renderer->getSequenceData()->collector : nullptr;
    if (!sink) return;
    // Must precede the assignment of the new collector: the old primitives are withdrawn through
    // the old pointer.
    releasePrimitives();
    BaseInstance::compileGeometry(renderer, transforms, times, count);
    if (sampleCount < 1) return;
    collector = sink;
    // A render type outside these four registers nothing.
    const int type = plugin->getRenderType();
    if (type == MultiPoints || type == Points) registerPrimitives(staticDisks, movingDisks);
    if (type == MultiStreak || type == Streak) registerPrimitives(staticStreaks, movingStreaks);
}

template <class StaticLeaf, class MovingLeaf>
void ParticleDynamicInstance::registerPrimitives(ParticleTopPrimitive<StaticLeaf>*& single,
                                                 Table<ParticleTopPrimitive<MovingLeaf>*>& intervals) {
    // One sample fills the single pointer; otherwise n samples give n - 1 intervals, so 4 samples
    // make primitives 0 to 2.
    if (sampleCount == 1) {
        single = new ParticleTopPrimitive<StaticLeaf>(this, 0);
        collector->addStaticBoxPrimitive(single, nullptr, collector->newID());
        return;
    }
    intervals.setCount(sampleCount - 1);
    // Release skips null entries, so a partly filled table can still be released.
    for (int i = 0; i < sampleCount - 1; ++i) intervals[i] = nullptr;
    for (int i = 0; i < sampleCount - 1; ++i) {
        intervals[i] = new ParticleTopPrimitive<MovingLeaf>(this, i);
        collector->addMovingBoxPrimitive(intervals[i], nullptr, collector->newID());
    }
}

int ParticleDynamicInstance::clearGeometry(QuilRenderer* renderer) {
    releasePrimitives();
    return BaseInstance::clearGeometry(renderer);
}

namespace {

template <class Primitive>
void release(SceneCollector* collector, Primitive*& primitive) {
    // The collector calls take the pointer, so they come before the delete.
    if (!primitive) return;
    if (collector) {
        collector->collapsePrimitive(primitive);
        collector->removePrimitive(primitive);
    }
    delete primitive;
    primitive = nullptr;
}

template <class Primitive>
void releaseAll(SceneCollector* collector, Table<Primitive*>& table) {
    for (int i = 0; i < table.count(); ++i) release(collector, table[i]);
    table.freeMem();
}

}  // namespace

void ParticleDynamicInstance::releasePrimitives() {
    release(collector, staticDisks);
    release(collector, staticStreaks);
    releaseAll(collector, movingDisks);
    releaseAll(collector, movingStreaks);
    // Cleared last, since the four releases above use it.
    collector = nullptr;
}
