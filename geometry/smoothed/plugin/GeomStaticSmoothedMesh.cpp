#include "geometry/smoothed/plugin/GeomStaticSmoothedMesh.h"

#include <algorithm>
#include <new>

#include "geometry/smoothed/plugin/SmoothedMeshInstance.h"
#include "qutils/QuilRenderer.h"

using namespace QUtils;

namespace {

struct GeomStaticSmoothedMeshParams : QuilParameterListDesc {
    GeomStaticSmoothedMeshParams() {
        addParam("mesh", TYPE_PLUGIN, PARAM_SINGLE, "The triangle mesh that will be displaced");
        addParamTexture("displacement_tex_color", PARAM_SINGLE, "The displacement texture");
        addParamTextureFloat("displacement_tex_float", PARAM_SINGLE, "The displacement texture");
        addParamFloat("displacement_amount", 1.0f, PARAM_SINGLE,
                      "Determines the displacement amount for white areas in the displacement map; if use_globals is "
                      "true this is multiplied by the global displacement amount option.");
        addParamFloat("displacement_shift", 0.0f, PARAM_SINGLE, "This constant value is added to the displacement map");
        addParamBool("keep_continuity", false, PARAM_SINGLE,
                     "If true, the plugin will attempt to keep the continuity of the displaced surface");
        addParamFloat("water_level", -1e30f, PARAM_SINGLE, "Geometry below this displacement level will be clipped away");
        addParamBool("use_globals", true, PARAM_SINGLE, "If true, the global displacement quality settings will be used.");
        addParamInt("view_dep", 1, PARAM_SINGLE,
                    "If use_globals is false, this determines if view-dependent tesselation is used");
        addParamFloat("edge_length", 4.0f, PARAM_SINGLE,
                      "If use_globals is false, this determines the approximate edge length for the sub-triangles");
        addParamInt("max_subdivs", 256, PARAM_SINGLE,
                    "If use_globals is false, this determines the maximum subdivisions for a triangle of the original "
                    "mesh");
        addParamBool("use_bounds", false, PARAM_SINGLE,
                     "If true, the min/max values for the displacement texture are specified by the min_bound and "
                     "max_bound parameters; if false, these are calculated automatically.");
        addParamColor("min_bound", Color(0, 0, 0), PARAM_SINGLE, "The lowest value for the displacement texture");
        addParamColor("max_bound", Color(1, 1, 1), PARAM_SINGLE, "The biggest value for the displacement texture");
    }
};

float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

}  // namespace

GeomStaticSmoothedMesh::GeomStaticSmoothedMesh(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    QuilParameterList* p = getParameterList();
    DisplacementSettings& s = settings;
    p->setParamCache("displacement_tex_color", &s.displacement_tex_color);
    p->setParamCache("displacement_tex_float", &s.displacement_tex_float);
    p->setParamCache("displacement_amount", &s.displacement_amount);
    p->setParamCache("displacement_shift", &s.displacement_shift);
    p->setParamCache("keep_continuity", &s.keep_continuity);
    p->setParamCache("water_level", &s.water_level);
    p->setParamCache("use_globals", &useGlobals);
    p->setParamCache("view_dep", &s.view_dep);
    p->setParamCache("edge_length", &s.edge_length);
    p->setParamCache("max_subdivs", &s.max_subdivs);
    p->setParamCache("use_bounds", &s.use_bounds);
    p->setParamCache("min_bound", &s.min_bound);
    p->setParamCache("max_bound", &s.max_bound);
}

PluginInterface* GeomStaticSmoothedMesh::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

void GeomStaticSmoothedMesh::getDisplacementSettings(DisplacementSettings& out, QuilRenderer* renderer) {
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    if (QuilParameterList* params = getParameterList())
        params->cacheParams(frame ? frame->frameTime : 0.0, frame ? frame->originOffset : TracePoint());
    out = settings;
    if (useGlobals) {
        if (DefaultDisplacementSettings* globals = getDefaultDisplacementSettings(sequence)) {
            out.view_dep = globals->viewDependent;
            out.edge_length = globals->edgeLength;
            out.max_subdivs = globals->maxSubdivs;
            out.displacement_amount *= globals->amount;
            out.displacement_shift *= globals->amount;
        }
    }
    Vector lo, hi;
    if (out.displacement_tex_color) {
        Color low = out.min_bound, high = out.max_bound;
        if (!out.use_bounds) {
            AColor a, b;
            out.displacement_tex_color->getTexColorBounds(a, b);
            low = a.color;
            high = b.color;
        }
        lo.z = mean(low);
        hi.z = mean(high);
    } else if (out.displacement_tex_float) {
        if (out.use_bounds) {
            lo.z = std::min({out.min_bound.r, out.min_bound.g, out.min_bound.b});
            hi.z = std::max({out.max_bound.r, out.max_bound.g, out.max_bound.b});
        } else {
            out.displacement_tex_float->getTexFloatBounds(lo.z, hi.z);
        }
    }
    const float a = out.displacement_amount, shift = out.displacement_shift;
    out.minDisplacement = Vector(lo.x * a, lo.y * a, lo.z * a + shift);
    out.maxDisplacement = Vector(hi.x * a, hi.y * a, hi.z * a + shift);
}

QuilStaticGeometry* GeomStaticSmoothedMesh::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                                        InstanceRegistrar* registrar, PluginBase* lightList,
                                                        const TraceTransform& baseTransform, int nodeValue2,
                                                        const char* userAttributes, int primaryVisible) {
    QuilPluginParameter* meshParam = getParameterList()->getParam("mesh");
    PluginBase* mesh = meshParam ? meshParam->getObject(0, 0.0) : nullptr;
    return new SmoothedMeshInstance(mesh, this, material, bsdf, nodeValue1, registrar, lightList, baseTransform,
                                    nodeValue2, userAttributes, primaryVisible);
}

void GeomStaticSmoothedMesh::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

// ---------------------------------------------------------------------------------------------
// Descriptor and library. Static construction order: parameters, descriptor, library.

namespace {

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
