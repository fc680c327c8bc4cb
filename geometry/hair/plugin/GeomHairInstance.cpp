/*
 * Ties the life of a node's fur to the compiled meshes of its base class. compileGeometry lets the
 * base class build the meshes of the motion samples, then creates the fur primitives with the
 * sequence's collector; clearGeometry and the destructor take the primitives away again.
 */
#include "geometry/hair/plugin/GeomHairInstance.h"

#include <algorithm>

#include "geometry/hair/plugin/GeomHair.h"
#include "geometry/hair/plugin/HairyMeshPrimitive.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

GeomHairInstance::GeomHairInstance(GeomHairPlugin* plugin, NodeMaterial* material, BSDFInterface* bsdf,
                                   int nodeValue1, InstanceRegistrar* registrar, PluginBase* lightList,
                                   const TraceTransform& baseTransform, int nodeValue2, const char* userAttributes,
                                   int primaryVisible)
    : BaseMeshInstance(plugin->mesh, plugin, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                       nodeValue2, userAttributes, primaryVisible),
      plugin(plugin) {}

// Primitives that clearGeometry has not deleted go too.
GeomHairInstance::~GeomHairInstance() { deletePrimitives(); }

void GeomHairInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                       int count) {
    // Runs before rayServer is replaced below, so the old primitives are destroyed with the
    // collector they were created with.
    deletePrimitives();
    if (count < 1) return;
    BaseMeshInstance::compileGeometry(renderer, transforms, times, count);
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    rayServer = sequence ? sequence->collector : nullptr;
    // Every motion sample needs its mesh: the fur of each interval reads both of its ends.
    if (!rayServer || !sampleMeshes || std::find(sampleMeshes, sampleMeshes + count, nullptr) != sampleMeshes + count)
        return;
    // A hair needs two knots (its pieces divide by hair_knots - 1): fewer grow no hair.
    if (plugin->hairKnots < 2 && sequence->progress)
        sequence->progress->warning("GeomHair \"%s\": hair_knots is %d, below 2; no hairs are grown",
                                    plugin->getPluginName(), plugin->hairKnots);
    // Also reached with fewer than 2 knots, since the check above only warns.
    primitives.create(this, count, rayServer);
}

int GeomHairInstance::clearGeometry(QuilRenderer* renderer) {
    // The primitives go first, while the base class still has the geometry they were made from.
    deletePrimitives();
    return BaseMeshInstance::clearGeometry(renderer);
}

// Compiling, clearing and destruction all come through here, often one after the other, so destroy
// has to accept a set that is already empty.
void GeomHairInstance::deletePrimitives() { primitives.destroy(rayServer); }
