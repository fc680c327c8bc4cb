/*
 * Ties the hair primitives of one node to the renderer's frame cycle. Compiling throws away the
 * previous primitives, looks up the ray server of the current renderer and then builds new ones
 * from the motion samples. Clearing and destruction go through the same removal step, which needs
 * the ray server the primitives were created with.
 */
#include "geometry/hair/plugin/MayaHairInstance.h"

#include "geometry/hair/plugin/MayaHairPrimitive.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

MayaHairInstance::MayaHairInstance(GeomMayaHairPlugin* plugin, NodeMaterial* material, BSDFInterface* bsdf,
                                   int nodeValue1, InstanceRegistrar* registrar, PluginBase* lightList,
                                   const TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                                   int primaryVisible)
    : BaseInstance(plugin, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                   userAttributes, primaryVisible),
      plugin(plugin) {}

MayaHairInstance::~MayaHairInstance() { deletePrimitives(); }

void MayaHairInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms,
                                       const double* times, int count) {
    // Must come before rayServer is reassigned below, because the old primitives are destroyed
    // through the server they were created with.
    deletePrimitives();
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    rayServer = sequence ? sequence->collector : nullptr;
    // Without a ray server, or without a motion sample, the node gets no hair this frame.
    if (!rayServer || count < 1) return;
    // The primitive constructors read the inherited sample times, transforms and count, so the
    // base call comes before create.
    BaseInstance::compileGeometry(renderer, transforms, times, count);
    primitives.create(this, count, rayServer);
}

int MayaHairInstance::clearGeometry(QuilRenderer* renderer) {
    deletePrimitives();
    return BaseInstance::clearGeometry(renderer);
}

void MayaHairInstance::deletePrimitives() { primitives.destroy(rayServer); }
