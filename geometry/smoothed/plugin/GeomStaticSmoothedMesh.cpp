/*
 * Connects the smoothed mesh source to the plug-in system. A static parameter list feeds a static
 * descriptor, and the library macro exposes that descriptor. At render time the source creates one
 * instance per request, and that instance calls back for its displacement settings when it
 * compiles its geometry.
 */
#include "geometry/smoothed/plugin/GeomStaticSmoothedMesh.h"

#include "geometry/smoothed/plugin/SmoothedMeshInstance.h"
#include "qutils/Parameters.h"

using namespace QUtils;

namespace {

struct GeomStaticSmoothedMeshParams : QuilParameterListDesc {
    GeomStaticSmoothedMeshParams() {
        addDisplacementTextureParams(*this);
        addDisplacementClipParams(*this);
        addDisplacementQualityParams(*this);
        addDisplacementBoundsParams(*this);
    }
};

}  // namespace

// The frame's settings must be filled in first, because the range call takes the same record as
// input and then receives its minimum and maximum fields.
void GeomStaticSmoothedMesh::getDisplacementSettings(DisplacementSettings& out, QuilRenderer* renderer) {
    out = frameSettings(renderer);
    displacementTextureRange(out, out.minDisplacement, out.maxDisplacement);
}

QuilStaticGeometry* GeomStaticSmoothedMesh::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                        InstanceRegistrar* registrar, PluginBase* lightList,
                                                        const TraceTransform& baseTransform, int nodeValue2,
                                                        const char* userAttributes, int primaryVisible) {
    // The instance gets a pointer to this source and later casts it back to this class, so no
    // other source type may be passed here.
    return new SmoothedMeshInstance(meshParam(), this, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                                    nodeValue2, userAttributes, primaryVisible);
}

// ---------------------------------------------------------------------------------------------
// Descriptor and library. Static construction order: parameters, descriptor, library.

namespace {

// The descriptor below takes this object's address, and statics in one source file are constructed
// in the order they are defined, so it has to stay above it.
GeomStaticSmoothedMeshParams geomStaticSmoothedMeshParams;

class GeomStaticSmoothedMeshDesc final : public UserPluginDesc<GeomStaticSmoothedMesh> {
public:
    GeomStaticSmoothedMeshDesc()
        : UserPluginDesc<GeomStaticSmoothedMesh>(2005072401, "GeomStaticSmoothedMesh", &geomStaticSmoothedMeshParams,
                                                 {InterfaceIDs::StaticGeomSource, InterfaceIDs::QuilPlugin}) {}
};

GeomStaticSmoothedMeshDesc geomStaticSmoothedMeshDesc;

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("GeomStaticSmoothedMesh", "Static smoothed mesh plugin for Quil",
                           geomStaticSmoothedMeshDesc)
