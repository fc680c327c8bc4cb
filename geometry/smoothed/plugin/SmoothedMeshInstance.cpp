#include "geometry/smoothed/plugin/SmoothedMeshInstance.h"

#include "geometry/smoothed/plugin/GeomStaticSmoothedMesh.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

SmoothedMeshInstance::SmoothedMeshInstance(PluginBase* mesh, GeomStaticSmoothedMesh* source, NodeMaterial* material,
                                           BSDFInterface* bsdf, int nodeValue1, InstanceRegistrar* registrar,
                                           PluginBase* lightList, const TraceTransform& baseTransform,
                                           int nodeValue2, const char* userAttributes, int primaryVisible)
    : BaseDisplacedMeshInstance(mesh, source, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                                nodeValue2, userAttributes, primaryVisible),
      source(source) {}

SmoothedMeshInstance::~SmoothedMeshInstance() { deletePrimitives(); }

void SmoothedMeshInstance::setDisplacementSettings(const DisplacementSettings& value) {
    settings = value;
    settingsReady = 1;
    displacementActive =
        value.displacement_tex_color || value.displacement_tex_float || value.displacement_shift != 0.0f ? 1 : 0;
}

void SmoothedMeshInstance::compileGeometry(QuilRenderer* r, const TraceTransform* transforms, const double* times,
                                           int count) {
    DisplacementSettings frameSettings;
    source->getDisplacementSettings(frameSettings, r);
    setDisplacementSettings(frameSettings);
    deletePrimitives();
    // A sample count below 1 builds nothing for the frame.
    if (count < 1) return;
    BaseDisplacedMeshInstance::compileGeometry(r, transforms, times, count);

    QuilSequenceData* sequence = r ? r->getSequenceData() : nullptr;
    if (!sequence || !sequence->collector) return;
    // Every sample's mesh is read by the primitives: without mesh data nothing is rendered.
    bool haveMeshes = sampleMeshes != nullptr && sampleCount == count;
    for (int i = 0; haveMeshes && i < count; ++i) haveMeshes = sampleMeshes[i] && nextMeshes && nextMeshes[i];
    if (!haveMeshes) {
        if (sequence->progress)
            sequence->progress->warning("GeomStaticSmoothedMesh \"%s\": the mesh gives no mesh data; nothing is "
                                        "rendered for this frame",
                                        source->getPluginName() ? source->getPluginName() : "");
        return;
    }
    rayServer = sequence->collector;
    if (count == 1) {
        staticPrimitive = new StaticSmoothedMeshPrimitive(this, 0);
        rayServer->addStaticPrimitive(staticPrimitive, nullptr, rayServer->newObjectId());
        return;
    }
    movingPrimitives = new MovingSmoothedMeshPrimitive*[size_t(count - 1)]();
    for (int i = 0; i < count - 1; ++i) {
        movingPrimitives[i] = new MovingSmoothedMeshPrimitive(this, i);
        movingCount = i + 1;
        rayServer->addMovingPrimitive(movingPrimitives[i], nullptr, rayServer->newObjectId());
    }
}

int SmoothedMeshInstance::clearGeometry(QuilRenderer* r) {
    deletePrimitives();
    BaseDisplacedMeshInstance::clearGeometry(r);
    return 0;
}

void SmoothedMeshInstance::deletePrimitives() {
    // The ray server forgets a primitive (collapsing it first) before it is deleted.
    auto forget = [this](GenericPrimitive* p) {
        if (!rayServer) return;
        rayServer->collapsePrimitive(p);
        rayServer->removePrimitive(p);
    };
    if (staticPrimitive) forget(staticPrimitive);
    delete staticPrimitive;
    staticPrimitive = nullptr;
    for (int i = 0; i < movingCount; ++i) {
        forget(movingPrimitives[i]);
        delete movingPrimitives[i];
    }
    delete[] movingPrimitives;
    movingPrimitives = nullptr;
    movingCount = 0;
    rayServer = nullptr;
}
