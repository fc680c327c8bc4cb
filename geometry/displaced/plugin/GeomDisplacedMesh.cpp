/*
 * Publishes the parameters of a displaced mesh source, ties those for vector and 2D displacement
 * to its settings record, and makes its instances. When the library loads, the static parameter
 * list is built first, then the descriptor that points to it, then the library that exposes the
 * descriptor. The descriptor's newPlugin makes the source, and the source's newInstance makes a
 * DisplacedMeshInstance that keeps the source as its geometry source. Both makers return null when
 * construction throws a text or runs out of memory.
 */
#include "geometry/displaced/plugin/GeomDisplacedMesh.h"

#include <new>

#include "geometry/displaced/plugin/DisplacedMeshInstance.h"
#include "qutils/Parameters.h"

using namespace QUtils;

namespace {

// The order of these calls is the order in which descdump lists the parameters. ParametersAsListed
// compares names, types, defaults and descriptions word for word, so an edit here needs the same
// edit there.
struct GeomDisplacedMeshParams : QuilParameterListDesc {
    GeomDisplacedMeshParams() {
        addDisplacementTextureParams(*this);
        addDisplacementQualityParams(*this);
        addDisplacementClipParams(*this);
        addParamBool("vector_displacement", false, PARAM_SINGLE,
                     "When this is true, the red, green and blue channels of displacement_tex_color will be used to "
                     "perform vector displacement.");
        addParamInt("map_channel", 0, PARAM_SINGLE, "The mapping channel to use for vector and 2d displacement.");
        addDisplacementBoundsParams(*this);
        addParamBool("displace_2d", false, PARAM_SINGLE,
                     "Use to enable 2d displacement. Overrides the vector_displacement flag.");
        addParamInt("resolution", 256, PARAM_SINGLE,
                    "Resolution at which to sample the displacement map for 2d displacement.");
        addParamInt("precision", 8, PARAM_SINGLE, "Increase for curved surfaces to avoid artifacts.");
        addParamInt("tight_bounds", 0, PARAM_SINGLE,
                    "When this is on, initialization will be slower, but tighter bounds will be computed for the "
                    "displaced triangles making rendering faster.");
        addParamBool("filter_texture", false, PARAM_SINGLE, "Filter the texture for 2d displacement.");
        addParamFloat("filter_blur", 0.001f, PARAM_SINGLE,
                      "The amount of UV space to average for filtering purposes. A value of 1.0 will average thw "
                      "whole texture.");
    }
};

}  // namespace

// The names must be spelt as in GeomDisplacedMeshParams. The parameter list is given the addresses
// of fields in settings, so that record must stay in place for as long as values are cached into
// it.
GeomDisplacedMesh::GeomDisplacedMesh(QuilPluginDesc* desc) : BaseDisplacedMeshSource(desc) {
    QuilParameterList* p = getParameterList();
    DisplacementSettings& s = settings;
    p->setParamCache("vector_displacement", &s.vector_displacement);
    p->setParamCache("map_channel", &s.map_channel);
    p->setParamCache("displace_2d", &s.displace_2d);
    p->setParamCache("resolution", &s.resolution);
    p->setParamCache("precision", &s.precision);
    p->setParamCache("tight_bounds", &s.tight_bounds);
    p->setParamCache("filter_texture", &s.filter_texture);
    p->setParamCache("filter_blur", &s.filter_blur);
}

QuilStaticGeometry* GeomDisplacedMesh::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                   InstanceRegistrar* registrar, PluginBase* lightList,
                                                   const TraceTransform& baseTransform, int nodeValue2,
                                                   const char* userAttributes, int primaryVisible) {
    // meshParam() is evaluated inside the try as well. Exceptions of other types still reach the
    // caller.
    try {
        return new DisplacedMeshInstance(meshParam(), this, material, bsdf, nodeValue1, registrar, lightList,
                                         baseTransform, nodeValue2, userAttributes, primaryVisible);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Descriptor and library. Static construction order: parameters, descriptor, library.

namespace {

// Statics of one source file are constructed in the order of their definitions. This list must
// stay above the descriptor, whose constructor receives its address.
GeomDisplacedMeshParams geomDisplacedMeshParams;

class GeomDisplacedMeshDesc final : public UserPluginDesc<GeomDisplacedMesh> {
public:
    GeomDisplacedMeshDesc()
        : UserPluginDesc<GeomDisplacedMesh>(2006102901, "GeomDisplacedMesh", &geomDisplacedMeshParams,
                                            {InterfaceIDs::StaticGeomSource, InterfaceIDs::QuilPlugin}) {}

    // The new source gets this descriptor and reaches its parameter list through it; host is not
    // used.
    Plugin* newPlugin(PluginBase* host) override {
        try {
            return new GeomDisplacedMesh(this);
        } catch (const char*) {
            return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};

GeomDisplacedMeshDesc geomDisplacedMeshDesc;

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("GeomDisplacedMesh", "Displaced mesh plugin for Quil", geomDisplacedMeshDesc)
