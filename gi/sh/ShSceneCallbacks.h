// The scene enumeration callbacks of the SH renderer: each hands every plug-in of the scene to
// one collection step of its renderer and goes on.
#pragma once

#include "gi/sh/ShRenderer.h"
#include "qutils/SceneInterface.h"

namespace QUtils {

template <void (ShRenderer::*step)(Plugin*)>
class ShSceneStep : public EnumScenePluginCallback {
public:
    explicit ShSceneStep(ShRenderer& renderer) : renderer(renderer) {}
    int operator()(Plugin* plugin) override {
        (renderer.*step)(plugin);
        return 1;
    }

private:
    ShRenderer& renderer;
};

// Every "Node" becomes a node record.
using CollectNodes = ShSceneStep<&ShRenderer::collectNode>;
// Every "MayaLightDirect" becomes a light record.
using CollectDirectionalLights = ShSceneStep<&ShRenderer::collectDirectionalLight>;
// Every "MayaLightDirect" gets "enabled" 0.
using SwitchOffDirectionalLights = ShSceneStep<&ShRenderer::switchOffDirectionalLight>;

}  // namespace QUtils
