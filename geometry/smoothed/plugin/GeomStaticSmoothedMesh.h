// GeomStaticSmoothedMesh: the geometry source that renders another mesh as a subdivision
// surface. It keeps its parameters in a displacement settings record, turns them into each
// frame's settings when an instance asks, and makes a SmoothedMeshInstance per scene node.
#pragma once

#include "geometry/displaced/DisplacementSettings.h"
#include "qutils/StaticGeometry.h"

namespace QUtils {
class QuilRenderer;
}

class GeomStaticSmoothedMesh : public QUtils::QuilStaticGeomSource {
public:
    explicit GeomStaticSmoothedMesh(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    // Parameters are cached by getDisplacementSettings, at each instance's frame set-up.
    void frameBegin(QUtils::QuilRenderer* renderer) override {}

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes, int primaryVisible) override;
    void deleteInstance(QUtils::QuilStaticGeometry* instance) override;

    // Caches the parameters at the frame's time and writes the frame's settings: the global
    // displacement quality when use_globals is on, and the displacement range of the texture
    // (z only) scaled by the amount and moved by the shift.
    void getDisplacementSettings(QUtils::DisplacementSettings& out, QUtils::QuilRenderer* renderer);

    QUtils::DisplacementSettings settings;
    int useGlobals = 1;
};
