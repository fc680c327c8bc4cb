#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ReflectionPolicySide.h"
#include "materials/main/core/TheQuilModel.h"

namespace QUtils {

// The own model folds its directions with a margin of at most 0.1, whatever the softening.
void TheQuilBRDF::setupReflectionSampler() {
    const Vector& v = context->rayDir;
    fillReflectionPolicy(policy(), anisoFrame, anisoFrameInverse, signOfDot(v, params.gnormal),
                         foldMargin(v, params.gnormal, 0.1f));
}

// Half the density with which the own model samples the light's direction; never softened.
Color TheQuilBRDF::evalHilight(float cosLight, const Vector& lightDir, float probLight) {
    const float d = 0.5f * theQuilPdf(lightDir, hilightParam, context->rayDir, anisoFrame, anisoFrameInverse);
    return finishHilight(d, cosLight, probLight, false);
}

}  // namespace QUtils
