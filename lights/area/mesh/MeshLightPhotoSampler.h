// The mesh light's adaptive sampler: points picked on the light's faces by area, pooled per
// render thread (or made on the stack for one getLightAt).
#pragma once

#include "lights/area/common/PhotoAreaLightSampler.h"

namespace QUtils {

class MeshLight;

class MeshLightPhotoSampler : public PhotoAreaLightSampler {
public:
    MeshLightPhotoSampler() { finite = 1; }

    float initSample(QuilContext& sc, float& scale) override;
    bool samplePoint(const QuilContext& sc, float u, float v, AreaLightSample& sample) override;

    MeshLight* meshLight = nullptr;
};

}  // namespace QUtils
