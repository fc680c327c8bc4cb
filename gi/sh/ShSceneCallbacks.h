// The scene enumeration callbacks of the SH renderer: each hands every plug-in of the scene to
// its renderer's collection step and goes on.
#pragma once

#include "gi/sh/ShRenderer.h"
#include "qutils/SceneInterface.h"

namespace QUtils {

// Every "Node" becomes a node record.
class CollectNodes : public EnumScenePluginCallback {
public:
    explicit CollectNodes(ShRenderer& renderer) : renderer(renderer) {}
    int operator()(Plugin* plugin) override {
        renderer.collectNode(plugin);
        return 1;
    }

private:
    ShRenderer& renderer;
};

// Every "MayaLightDirect" becomes a light record.
class CollectDirectionalLights : public EnumScenePluginCallback {
public:
    explicit CollectDirectionalLights(ShRenderer& renderer) : renderer(renderer) {}
    int operator()(Plugin* plugin) override {
        renderer.collectDirectionalLight(plugin);
        return 1;
    }

private:
    ShRenderer& renderer;
};

// Every "MayaLightDirect" gets "enabled" 0.
class SwitchOffDirectionalLights : public EnumScenePluginCallback {
public:
    explicit SwitchOffDirectionalLights(ShRenderer& renderer) : renderer(renderer) {}
    int operator()(Plugin* plugin) override {
        renderer.switchOffDirectionalLight(plugin);
        return 1;
    }

private:
    ShRenderer& renderer;
};

}  // namespace QUtils
