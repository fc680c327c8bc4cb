/*
 * Connects the shared area sampler to the mesh light, which does the actual point picking.
 */
#include "lights/area/mesh/MeshLightPhotoSampler.h"

#include "lights/area/mesh/MeshLight.h"

namespace QUtils {

float MeshLightPhotoSampler::initSample(QuilContext&, float& scale) {
    // With no decay, scale keeps the caller's value.
    if (!meshLight->hasNoDecay())
        scale = 1.0f;
    return 1.0f;
}

bool MeshLightPhotoSampler::samplePoint(const QuilContext& sc, float u, float v, AreaLightSample& sample) {
    return meshLight->samplePoint(sc, origin, u, v, sample);
}

}  // namespace QUtils
