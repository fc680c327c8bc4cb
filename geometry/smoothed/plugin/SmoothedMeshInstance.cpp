/*
 * Builds and removes the ray-tracing primitives of one smoothed mesh node. Compiling fetches
 * settings, drops old primitives, lets the base class gather the samples, checks them and then
 * registers new primitives. The collector used for registration is remembered, since removal needs
 * the same one.
 */
#include "geometry/smoothed/plugin/SmoothedMeshInstance.h"

#include "geometry/smoothed/plugin/GeomStaticSmoothedMesh.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

SmoothedMeshInstance::~SmoothedMeshInstance() { deletePrimitives(); }

GeomStaticSmoothedMesh* SmoothedMeshInstance::source() const {
    return static_cast<GeomStaticSmoothedMesh*>(geomSource);
}

void SmoothedMeshInstance::compileGeometry(QuilRenderer* r, const TraceTransform* transforms, const double* times,
                                           int count) {
    DisplacementSettings frameSettings;
    source()->getDisplacementSettings(frameSettings, r);
    setDisplacementSettings(frameSettings);
    // Old primitives go before the base class replaces the sample data that they read.
    deletePrimitives();
    // A sample count below 1 builds nothing for the frame.
    if (count < 1) return;
    BaseDisplacedMeshInstance::compileGeometry(r, transforms, times, count);

    QuilSequenceData* sequence = r ? r->getSequenceData() : nullptr;
    if (!sequence || !sequence->collector) return;
    // Every sample's mesh is read by the primitives: without mesh data nothing is rendered.
    bool haveMeshes = sampleMeshes != nullptr && sampleCount == count;
    // Both mesh arrays need an entry for each sample, even when count is 1; the first gap ends the
    // loop.
    for (int i = 0; haveMeshes && i < count; ++i) haveMeshes = sampleMeshes[i] && nextMeshes && nextMeshes[i];
    if (!haveMeshes) {
        if (sequence->progress)
            sequence->progress->warning("GeomStaticSmoothedMesh \"%s\": the mesh gives no mesh data; nothing is "
                                        "rendered for this frame",
                                        source()->getPluginName() ? source()->getPluginName() : "");
        return;
    }
    rayServer = sequence->collector;
    primitives.create(this, count, rayServer);
}

// Primitives are removed first because they read mesh data held by the base class.
int SmoothedMeshInstance::clearGeometry(QuilRenderer* r) {
    deletePrimitives();
    BaseDisplacedMeshInstance::clearGeometry(r);
    return 0;
}

// Also runs when nothing was registered, for example on the first compile, and then passes a null
// collector to destroy.
void SmoothedMeshInstance::deletePrimitives() {
    primitives.destroy(rayServer);
    rayServer = nullptr;
}
