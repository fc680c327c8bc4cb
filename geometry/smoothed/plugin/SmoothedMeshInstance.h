// The geometry object of GeomStaticSmoothedMesh for one scene node. At each frame set-up it takes
// the frame's displacement settings from its plug-in, gathers the motion samples and mesh data,
// and registers with the ray server one whole-mesh primitive (one sample) or one per interval
// between consecutive samples; the primitives build the smoothed surface when rays reach them.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/smoothed/SmoothedMeshPrimitive.h"

class GeomStaticSmoothedMesh;

class SmoothedMeshInstance : public QUtils::BaseDisplacedMeshInstance {
public:
    SmoothedMeshInstance(PluginBase* mesh, GeomStaticSmoothedMesh* source, QUtils::NodeMaterial* material,
                         QUtils::BSDFInterface* bsdf, int nodeValue1, QUtils::InstanceRegistrar* registrar,
                         PluginBase* lightList, const QUtils::TraceTransform& baseTransform, int nodeValue2,
                         const char* userAttributes, int primaryVisible);
    ~SmoothedMeshInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms,
                         const double* times, int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext& rc) override { return nullptr; }
    PluginBase* getShadeInstance(QUtils::QuilContext& rc) override { return nullptr; }

    // Keeps the frame's settings; displacement is active with a texture or a non-zero shift.
    void setDisplacementSettings(const QUtils::DisplacementSettings& value);

    QUtils::StaticSmoothedMeshPrimitive* staticPrimitive = nullptr;
    QUtils::MovingSmoothedMeshPrimitive** movingPrimitives = nullptr;
    int movingCount = 0;

private:
    void deletePrimitives();

    GeomStaticSmoothedMesh* source;
    QUtils::DynamicRaycaster* rayServer = nullptr;  // where this frame's primitives are registered
};
