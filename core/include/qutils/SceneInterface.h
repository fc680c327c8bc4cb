// The renderer's scene interface (interface 2026121401 of the renderer object in the stand-in,
// no name string): an enumerator of the scene's plug-in objects, through which renderer
// replacements find the objects they work on (scene nodes by their descriptor's plug-in name,
// "Node", lights ...).
#pragma once

#include "framework/plugin/PluginBase.h"

namespace QUtils {

// Called with each plug-in of an enumeration: non-zero to go on, 0 to stop.
class EnumScenePluginCallback {
public:
    virtual int operator()(Plugin* plugin) = 0;

protected:
    ~EnumScenePluginCallback() {}
};

class ScenePluginEnumerator {
public:
    // Hands each plug-in of the scene, in creation order, to the callback until it answers 0;
    // returns the number of plug-ins handed over.
    virtual int enumPlugins(EnumScenePluginCallback* callback) = 0;

protected:
    ~ScenePluginEnumerator() {}
};

class QuilSceneInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2026121401;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }
    virtual ScenePluginEnumerator* getPluginEnumerator() = 0;

    // The scene interface of a renderer, or null.
    static QuilSceneInterface* of(PluginBase* renderer) {
        return static_cast<QuilSceneInterface*>(PluginBase::getInterface(renderer, interfaceID));
    }
};

}  // namespace QUtils
