// The geometry object of GeomStaticSmoothedMesh for one scene node. At each frame set-up it takes
// the frame's displacement settings from its plug-in, gathers the motion samples and mesh data,
// and registers with the ray server one whole-mesh primitive (one sample) or one per interval
// between consecutive samples; the primitives build the smoothed surface when rays reach them.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/mesh/TopPrimitives.h"
#include "geometry/smoothed/SmoothedMeshPrimitive.h"

class GeomStaticSmoothedMesh;

class SmoothedMeshInstance : public QUtils::BaseDisplacedMeshInstance {
public:
    // Made by GeomStaticSmoothedMesh only: the geometry source is that plug-in.
    using BaseDisplacedMeshInstance::BaseDisplacedMeshInstance;
    ~SmoothedMeshInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext& rc) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext& rc) override { return nullptr; }

    QUtils::TopPrimitives<QUtils::StaticSmoothedMeshPrimitive, QUtils::MovingSmoothedMeshPrimitive> primitives;

private:
    GeomStaticSmoothedMesh* source() const;
    void deletePrimitives();

    QUtils::OnDemandRaycaster* rayServer = nullptr;  // where this frame's primitives are registered
};
