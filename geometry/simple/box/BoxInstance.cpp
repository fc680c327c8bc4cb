/*
 * Places one box in the scene for a frame and takes it out again. compileGeometry drops the old
 * registration, lets the base compute the motion samples, sets up the root and its leaf from the
 * first sample, and registers the root last, when all of it is ready. Recompiling, clearing and
 * destruction all go through unregisterRoot, which relies on registeredWith to know the collector
 * that holds the root.
 */
#include "geometry/simple/box/BoxInstance.h"

#include "qutils/QuilRenderer.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;

namespace {

// The instance base leaves the inverse of a singular sample transform as the zero transform.
bool invertible(const TraceTransform& toObject) { return toObject.m != Matrix(0.0f); }

}  // namespace

BoxInstance::BoxInstance(PluginBase* source, NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                         InstanceRegistrar* registrar, PluginBase* lightList, const TraceTransform& baseTransform,
                         int nodeValue2, const char* userAttributes, int primaryVisible, const Vector& size,
                         int volumetric)
    : BaseInstance(source, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                   userAttributes, primaryVisible),
      root(this),
      size(size),
      volumetric(volumetric) {}

BoxInstance::~BoxInstance() { unregisterRoot(); }

StaticBox BoxInstance::worldBounds(const Vector& size, const TraceTransform& toWorld) {
    StaticBox box;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose the sign on each axis: 5 is binary 101 and gives +x, -y,
        // +z. All eight corners are needed because a rotation can make any of them the extreme
        // one.
        const Vector p((corner & 1) ? size.x * 0.5f : size.x * -0.5f, (corner & 2) ? size.y * 0.5f : size.y * -0.5f,
                       (corner & 4) ? size.z * 0.5f : size.z * -0.5f);
        box.add(toWorld.transformPoint(TracePoint(p)).toVector());
    }
    return box;
}

void BoxInstance::compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                  int count) {
    // Comes first so that the root is not registered while its box and bounds change, and so that
    // the early returns below leave nothing registered.
    unregisterRoot();
    BaseInstance::compileGeometry(renderer, transforms, times, count);
    if (sampleCount < 1 || !invertible(sampleInverses[0])) return;
    const TraceTransform& toWorld = sampleTransforms[0];
    root.shadeData.setObjectMapping(sampleInverses[0]);
    root.worldBox = worldBounds(size, toWorld);
    root.box.setup(renderer, toWorld, sampleInverses[0], sampleNormalMatrices[0], size, root.worldBox, volumetric);
    root.firstLeafIndex = -1;
    SceneCollector* collector = renderer ? renderer->getSequenceData()->collector : nullptr;
    if (!collector) return;
    collector->addStaticBoxPrimitive(&root, nullptr, collector->newID());
    registeredWith = collector;
}

int BoxInstance::clearGeometry(QuilRenderer* renderer) {
    unregisterRoot();
    return BaseInstance::clearGeometry(renderer);
}

void BoxInstance::unregisterRoot() {
    if (!registeredWith) return;
    registeredWith->collapsePrimitive(&root);
    registeredWith->removePrimitive(&root);
    // Null makes a second call do nothing, as when the destructor follows clearGeometry.
    registeredWith = nullptr;
}
