/*
 * Lets a texture cache fill its texels by evaluating the light at one fixed time.
 */
#include "lights/area/mesh/MeshLightCachedTextureSampler.h"

#include "lights/area/mesh/MeshLight.h"

namespace QUtils {

AColor MeshLightCachedTextureSampler::sample(float u, float v, int thread) {
    return light.textureAtSample(time, u, v, thread);
}

}  // namespace QUtils
