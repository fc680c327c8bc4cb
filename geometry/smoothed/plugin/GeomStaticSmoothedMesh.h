// GeomStaticSmoothedMesh: the geometry source that renders another mesh as a subdivision
// surface. It keeps its parameters in a displacement settings record, turns them into each
// frame's settings when an instance asks, and makes a SmoothedMeshInstance per scene node.
#pragma once

#include "geometry/displaced/BaseDisplacedMeshSource.h"

class GeomStaticSmoothedMesh : public QUtils::BaseDisplacedMeshSource {
public:
    using BaseDisplacedMeshSource::BaseDisplacedMeshSource;

    QUtils::QuilStaticGeometry* newInstance(QUtils::NodeMaterial* material, QUtils::BSDFInterface* bsdf,
                                            int nodeValue1, QUtils::InstanceRegistrar* registrar,
                                            PluginBase* lightList, const QUtils::TraceTransform& baseTransform,
                                            int nodeValue2, const char* userAttributes, int primaryVisible) override;

    // Caches the parameters at the frame's time and writes the frame's settings: the global
    // displacement quality when use_globals is on, and the displacement range of the texture
    // (z only) scaled by the amount and moved by the shift.
    void getDisplacementSettings(QUtils::DisplacementSettings& out, QUtils::QuilRenderer* renderer);
};
