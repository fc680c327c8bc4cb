// The geometry object of GeomDisplacedMesh for one scene node: each frame it caches the
// plug-in's parameters, merges the render's global displacement settings, works out the
// displacement range, checks the map channel and registers one on-demand primitive for the
// frame's displaced mesh.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/displaced/DisplacedMeshPrimitive.h"

class GeomDisplacedMesh;
namespace QUtils {
class SceneCollector;
}

class DisplacedMeshInstance : public QUtils::BaseDisplacedMeshInstance, public QUtils::TextureSampler {
public:
    // Made by GeomDisplacedMesh only: the geometry source is that plug-in.
    using BaseDisplacedMeshInstance::BaseDisplacedMeshInstance;
    ~DisplacedMeshInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms, const double* times,
                         int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext& rc) override;
    PluginBase* getShadeInstance(QUtils::QuilContext& rc) override;

    // The texture's value at (u, v) of UV space on a thread's sampling context (2D map).
    float sample(float u, float v, int threadIndex) override;

    QUtils::StaticDisplacedMeshPrimitive* staticPrimitive = nullptr;
    QUtils::StaticDisplacedMeshPrimitive2d* staticPrimitive2d = nullptr;
    QUtils::DisplacementMap2d* map = nullptr;
    // The block of ray-server IDs the 2D map's cells are hit under: taken once and kept for
    // later frames while their maps need no more.
    uint32_t firstLeafID = 0;
    int reservedLeafIDs = 0;
    // One per motion segment (sampleCount - 1 of them) when the frame has several samples.
    QUtils::MovingDisplacedMeshPrimitive** movingPrimitives = nullptr;
    QUtils::MovingDisplacedMeshPrimitive2d** movingPrimitives2d = nullptr;
    int movingCount = 0;

private:
    GeomDisplacedMesh* source() const;
    // Sets up the 2D map and its sampling contexts; the bounds from the sampled range.
    void build2d(QUtils::QuilRenderer* renderer);
    uint32_t leafIDsFor(QUtils::DynamicRaycaster* rayServer, int count);
    void freePrimitives();
    // One moving primitive of the given kind per motion segment.
    template <class Primitive, class... Extra>
    void registerMoving(Primitive**& primitives, QUtils::SceneCollector* collector, int count, Extra... extra);

    // One per render thread: its context, and the hit record the context points to.
    int contextCount = 0;
    QUtils::QuilContext** contexts = nullptr;
    QUtils::IntersectionData* hits = nullptr;
};
