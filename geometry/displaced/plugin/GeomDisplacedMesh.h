// GeomDisplacedMesh: the geometry source that displaces another mesh by a texture. It caches
// its parameters into a displacement settings record (written by its instances' frame set-ups)
// and makes a DisplacedMeshInstance per scene node.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshSource.h"

class GeomDisplacedMesh : public QUtils::BaseDisplacedMeshSource {
public:
    // Binds the parameters of vector and 2D displacement on top of the shared ones.
    explicit GeomDisplacedMesh(QUtils::QuilPluginDesc* desc);

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes, int primaryVisible) override;
};
