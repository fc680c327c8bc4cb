#include "geometry/displaced/plugin/GeomDisplacedMesh.h"

#include <new>

#include "geometry/displaced/plugin/DisplacedMeshInstance.h"

using namespace QUtils;

namespace {

struct GeomDisplacedMeshParams : QuilParameterListDesc {
    GeomDisplacedMeshParams() {
        addParam("mesh", TYPE_PLUGIN, PARAM_SINGLE, "The triangle mesh that will be displaced");
        addParamTexture("displacement_tex_color", PARAM_SINGLE, "The displacement texture");
        addParamTextureFloat("displacement_tex_float", PARAM_SINGLE, "The displacement texture");
        addParamFloat("displacement_amount", 1.0f, PARAM_SINGLE,
                      "Determines the displacement amount for white areas in the displacement map; if use_globals is "
                      "true this is multiplied by the global displacement amount option.");
        addParamFloat("displacement_shift", 0.0f, PARAM_SINGLE, "This constant value is added to the displacement map");
        addParamBool("use_globals", true, PARAM_SINGLE, "If true, the global displacement quality settings will be used.");
        addParamInt("view_dep", 1, PARAM_SINGLE,
                    "If use_globals is false, this determines if view-dependent tesselation is used");
        addParamFloat("edge_length", 4.0f, PARAM_SINGLE,
                      "If use_globals is false, this determines the approximate edge length for the sub-triangles");
        addParamInt("max_subdivs", 256, PARAM_SINGLE,
                    "If use_globals is false, this determines the maximum subdivisions for a triangle of the original "
                    "mesh");
        addParamBool("keep_continuity", false, PARAM_SINGLE,
                     "If true, the plugin will attempt to keep the continuity of the displaced surface");
        addParamFloat("water_level", -1e30f, PARAM_SINGLE, "Geometry below this displacement level will be clipped away");
        addParamBool("vector_displacement", false, PARAM_SINGLE,
                     "When this is true, the red, green and blue channels of displacement_tex_color will be used to "
                     "perform vector displacement.");
        addParamInt("map_channel", 0, PARAM_SINGLE, "The mapping channel to use for vector and 2d displacement.");
        addParamBool("use_bounds", false, PARAM_SINGLE,
                     "If true, the min/max values for the displacement texture are specified by the min_bound and "
                     "max_bound parameters; if false, these are calculated automatically.");
        addParamColor("min_bound", Color(0, 0, 0), PARAM_SINGLE, "The lowest value for the displacement texture");
        addParamColor("max_bound", Color(1, 1, 1), PARAM_SINGLE, "The biggest value for the displacement texture");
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

GeomDisplacedMesh::GeomDisplacedMesh(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    QuilParameterList* p = getParameterList();
    DisplacementSettings& s = settings;
    p->setParamCache("displacement_tex_color", &s.displacement_tex_color);
    p->setParamCache("displacement_tex_float", &s.displacement_tex_float);
    p->setParamCache("displacement_amount", &s.displacement_amount);
    p->setParamCache("displacement_shift", &s.displacement_shift);
    p->setParamCache("use_globals", &use_globals);
    p->setParamCache("view_dep", &s.view_dep);
    p->setParamCache("edge_length", &s.edge_length);
    p->setParamCache("max_subdivs", &s.max_subdivs);
    p->setParamCache("keep_continuity", &s.keep_continuity);
    p->setParamCache("water_level", &s.water_level);
    p->setParamCache("vector_displacement", &s.vector_displacement);
    p->setParamCache("map_channel", &s.map_channel);
    p->setParamCache("use_bounds", &s.use_bounds);
    p->setParamCache("min_bound", &s.min_bound);
    p->setParamCache("max_bound", &s.max_bound);
    p->setParamCache("displace_2d", &s.displace_2d);
    p->setParamCache("resolution", &s.resolution);
    p->setParamCache("precision", &s.precision);
    p->setParamCache("tight_bounds", &s.tight_bounds);
    p->setParamCache("filter_texture", &s.filter_texture);
    p->setParamCache("filter_blur", &s.filter_blur);
}

PluginInterface* GeomDisplacedMesh::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

QuilStaticGeometry* GeomDisplacedMesh::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                   InstanceRegistrar* registrar, PluginBase* lightList,
                                                   const TraceTransform& baseTransform, int nodeValue2,
                                                   const char* userAttributes, int primaryVisible) {
    QuilPluginParameter* meshParam = getParameterList()->getParam("mesh");
    PluginBase* mesh = meshParam ? meshParam->getObject(0, 0.0) : nullptr;
    try {
        return new DisplacedMeshInstance(mesh, this, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                                         nodeValue2, userAttributes, primaryVisible);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GeomDisplacedMesh::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

// ---------------------------------------------------------------------------------------------
// Descriptor and library. Static construction order: parameters, descriptor, library.

namespace {

GeomDisplacedMeshParams geomDisplacedMeshParams;

class GeomDisplacedMeshDesc final : public UserPluginDesc<GeomDisplacedMesh> {
public:
    GeomDisplacedMeshDesc()
        : UserPluginDesc<GeomDisplacedMesh>(2006102901, "GeomDisplacedMesh", &geomDisplacedMeshParams,
                                            {InterfaceIDs::StaticGeomSource, InterfaceIDs::QuilPlugin}) {}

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
