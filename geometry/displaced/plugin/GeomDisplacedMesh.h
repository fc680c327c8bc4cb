// GeomDisplacedMesh: the geometry source that displaces another mesh by a texture. It caches
// its parameters into a displacement settings record (written by its instances' frame set-ups)
// and makes a DisplacedMeshInstance per scene node.
#pragma once

#include "geometry/displaced/DisplacementSettings.h"
#include "qutils/StaticGeometry.h"

class GeomDisplacedMesh : public QUtils::QuilStaticGeomSource {
public:
    explicit GeomDisplacedMesh(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    // Parameters are cached by the instances at their frame set-up.
    void frameBegin(QUtils::QuilRenderer* renderer) override {}

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes, int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    QUtils::DisplacementSettings settings;
    int use_globals = 1;
};
