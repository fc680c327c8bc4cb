/*
 * Registers the box as a geometry source and makes its instances. The static objects at the end
 * declare the parameters and describe the class to the host; the constructor ties each parameter
 * name to a member, and newInstance hands the members' current values to a BoxInstance. An
 * instance keeps its own size and flag, so later parameter changes reach only instances made
 * afterwards.
 */
#include "geometry/simple/box/GeomBox.h"

#include <new>

#include "geometry/simple/box/BoxInstance.h"

using namespace QUtils;

namespace {

struct GeomBoxParams : QuilParameterListDesc {
    GeomBoxParams() {
        addParamFloat("size_x", 1.0f, PARAM_SINGLE, "The size in the X direction");
        addParamFloat("size_y", 1.0f, PARAM_SINGLE, "The size in the X direction");
        addParamFloat("size_z", 1.0f, PARAM_SINGLE, "The size in the X direction");
        addParamBool("is_volumetric", false, PARAM_SINGLE, "true to handle the case when the camera is inside the box");
    }
};

}  // namespace

GeomBox::GeomBox(QuilPluginDesc* desc) : QuilStaticGeomSource(desc) {
    // The names must match those added in GeomBoxParams. The list is given the addresses of these
    // members, so the object must stay where it was made.
    QuilParameterList* params = getParameterList();
    params->setParamCache("size_x", &size_x);
    params->setParamCache("size_y", &size_y);
    params->setParamCache("size_z", &size_z);
    params->setParamCache("is_volumetric", &is_volumetric);
}

PluginInterface* GeomBox::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::StaticGeomSource) return static_cast<StaticGeomSourceInterface*>(this);
    return QuilStaticGeomSource::getInterface(id);
}

QuilStaticGeometry* GeomBox::newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                         InstanceRegistrar* registrar, PluginBase* lightList,
                                         const TraceTransform& baseTransform, int nodeValue2,
                                         const char* userAttributes, int primaryVisible) {
    // A thrown string or a failed allocation becomes a null result; exceptions of other types pass
    // through to the caller.
    try {
        return new BoxInstance(this, material, bsdf, nodeValue1, registrar, lightList, baseTransform, nodeValue2,
                               userAttributes, primaryVisible, Vector(size_x, size_y, size_z), is_volumetric);
    } catch (const char*) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GeomBox::deleteInstance(QuilStaticGeometry* instance) { delete instance; }

// ---------------------------------------------------------------------------------------------
// Descriptor and library. Static construction order: parameters, descriptor, library.

namespace {

// Definition order is construction order within one source file, so the list is filled before the
// descriptor receives its address.
GeomBoxParams geomBoxParams;
UserPluginDesc<GeomBox> geomBoxDesc(2010082301, "GeomBox", &geomBoxParams, {InterfaceIDs::StaticGeomSource});

}  // namespace

QUIL_SINGLE_PLUGIN_LIBRARY("GeomBox", "A box primitive for Quil; useful for fluid boxes", geomBoxDesc)
