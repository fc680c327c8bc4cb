// The ambient light: an omni light with an undirected share weighted by "ambient_shade".
#pragma once

#include "lights/point/omni/OmniLight.h"

namespace QUtils {

class TextureFloatInterface;

class AmbientLight : public OmniLight {
public:
    explicit AmbientLight(QuilPluginDesc* desc);

    // Without an "ambient_shade" from the scene, s is 0: the default binds as a constant.
    void frameBegin(QuilRenderer* renderer) override;
    // Omni light times s plus the undirected light times (1 - s), s = ambient_shade here.
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;

private:
    TextureFloatInterface* ambientShade = nullptr;
};

class AmbientLightParams : public OmniLightParams {
public:
    AmbientLightParams();
};

class AmbientLightDesc : public UserPluginDesc<AmbientLight> {
public:
    AmbientLightDesc();
};

}  // namespace QUtils
