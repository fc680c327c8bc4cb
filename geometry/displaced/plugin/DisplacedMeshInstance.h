// The geometry object of GeomDisplacedMesh for one scene node: each frame it caches the
// plug-in's parameters, merges the render's global displacement settings, works out the
// displacement range, checks the map channel and registers one on-demand primitive for the
// frame's displaced mesh.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/displaced/DisplacedMeshPrimitive.h"

class GeomDisplacedMesh;

class DisplacedMeshInstance : public QUtils::BaseDisplacedMeshInstance {
public:
    DisplacedMeshInstance(PluginBase* mesh, GeomDisplacedMesh* source, QUtils::NodeMaterial* material,
                          QUtils::BSDFInterface* bsdf, int nodeValue1, QUtils::InstanceRegistrar* registrar,
                          PluginBase* lightList, const QUtils::TraceTransform& baseTransform, int nodeValue2,
                          const char* userAttributes, int primaryVisible);
    ~DisplacedMeshInstance() override;

    void compileGeometry(QUtils::QuilRenderer* renderer, const QUtils::TraceTransform* transforms, const double* times,
                         int count) override;
    int clearGeometry(QUtils::QuilRenderer* renderer) override;
    PluginBase* getShadeData(QUtils::QuilContext& rc) override;
    PluginBase* getShadeInstance(QUtils::QuilContext& rc) override;

    QUtils::StaticDisplacedMeshPrimitive* staticPrimitive = nullptr;

private:
    // Bounds of the local displacement from the texture's range, amount and shift.
    void computeBounds(QUtils::DisplacementSettings& s) const;
    void freePrimitives();

    GeomDisplacedMesh* source;
};
