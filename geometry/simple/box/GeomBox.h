// The box geometry source: an axis-aligned box centred on the object's origin, meant as the
// container of volumetric effects. Its values are cached at frame begin and copied into each
// scene node's BoxInstance when the node's instance is made.
#pragma once

#include "qutils/StaticGeometry.h"

class GeomBox final : public QUtils::QuilStaticGeomSource {
public:
    explicit GeomBox(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes,
                                            int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    float size_x = 1.0f;
    float size_y = 1.0f;
    float size_z = 1.0f;
    int is_volumetric = 0;
};
