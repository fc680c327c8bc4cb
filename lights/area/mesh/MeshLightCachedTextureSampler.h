// What a mesh light's texture cache samples: the light's colour at the point its sampler picks
// for (u, v) at the time of the time sample being cached, the texture evaluated directly.
#pragma once

#include "lights/area/mesh/LightTextureCache.h"

namespace QUtils {

class MeshLight;

class MeshLightCachedTextureSampler : public CachedTextureSampler {
public:
    MeshLightCachedTextureSampler(MeshLight& light, double time) : light(light), time(time) {}
    AColor sample(float u, float v, int thread) override;

private:
    MeshLight& light;
    double time;
};

}  // namespace QUtils
