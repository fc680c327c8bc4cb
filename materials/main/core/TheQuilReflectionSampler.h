// Glossy reflection of the renderer's own model: directions from theQuilSampleDir with lobe
// parameter c (param) over the anisotropic frame, folded softly above the shading and then the
// geometric plane (viewSign, margin soften), traced to any distance. The model has no distance
// dimming and no edge mirroring.
#pragma once

#include "materials/main/core/ReflectionSamplerBase.h"

namespace QUtils {

class TheQuilReflectionSampler : public ReflectionSamplerBase {
public:
    // Writes the sample's density into spawned's rayProbability (before the fold) and its
    // mirrored direction differentials; the weight is always 1.
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int handle) override;
};

}  // namespace QUtils
