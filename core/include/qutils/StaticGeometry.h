// Geometry sources and the geometry objects they place in the scene. The core asks a source's
// "EXT_STATIC_GEOM_SOURCE" interface for one geometry object per scene node, compiles it for
// every frame's motion samples, asks it for the shade data and shade instance of hits, tells it
// when the node's material or lights change, clears it at frame end and deletes it through the
// same interface.
#pragma once

#include <cstdint>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilRenderer;
class QuilContext;
class NodeMaterial;
class QuilStaticGeometry;
class MeshLightInfo;

// The core object that a geometry object registers with at compile time; the handle comes back
// in every intersection record of the object. Handles are pointer-sized.
class InstanceRegistrar {
public:
    virtual uintptr_t registerInstance(QuilStaticGeometry* instance) = 0;
    virtual int unregisterInstance(QuilStaticGeometry* instance, uintptr_t handle) = 0;
    // A mesh light with one time sample registers itself once its render instance is compiled,
    // so that the core can read its mesh through it (lights/area/mesh/MeshLightInfo.h). The
    // stand-in keeps nothing: registrars that record it override this.
    virtual void registerMeshLight(MeshLightInfo* light) {}

protected:
    ~InstanceRegistrar() {}
};

class QuilStaticGeometry : public PluginBase {
public:
    // Builds the frame's geometry for count motion samples: object-to-world transforms and
    // times, the times increasing.
    virtual void compileGeometry(QuilRenderer* renderer, const TraceTransform* transforms, const double* times,
                                 int count) {}
    virtual int clearGeometry(QuilRenderer* renderer) = 0;
    // The node's material, BSDF, values, registration object or lights changed.
    virtual void updateInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1, void* registration,
                                PluginBase* lightList, int nodeValue2) {}
    virtual PluginBase* getShadeData(QuilContext& rc) = 0;
    virtual PluginBase* getShadeInstance(QuilContext& rc) = 0;
};

// "EXT_STATIC_GEOM_SOURCE".
class StaticGeomSourceInterface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return InterfaceIDs::StaticGeomSource; }
    const char* getInterfaceName() const override { return "EXT_STATIC_GEOM_SOURCE"; }
    // A geometry object for one scene node; userAttributes may be null. Null when none can be
    // made.
    virtual QuilStaticGeometry* newInstance(NodeMaterial* material, BSDFInterface* bsdf, int nodeValue1,
                                            InstanceRegistrar* registrar, PluginBase* lightList,
                                            const TraceTransform& baseTransform, int nodeValue2,
                                            const char* userAttributes, int primaryVisible) = 0;
    virtual void deleteInstance(QuilStaticGeometry* instance) = 0;
};

// Base of geometry-source plug-ins: the renderer plug-in with its geometry-source interface.
class QuilStaticGeomSource : public QuilPlugin, public StaticGeomSourceInterface {
public:
    explicit QuilStaticGeomSource(QuilPluginDesc* desc) : QuilPlugin(desc) {}
    PluginBase* getPlugin() override { return this; }
};

}  // namespace QUtils
