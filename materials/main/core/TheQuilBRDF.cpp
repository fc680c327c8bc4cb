#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ReflectionPolicySide.h"

namespace QUtils {

// The own model folds its directions with a margin of at most 0.1, whatever the softening.
void TheQuilBRDF::setupReflectionSampler() {
    const Vector& v = context->rayDir;
    fillReflectionPolicy(policy(), anisoFrame, anisoFrameInverse, signOfDot(v, params.gnormal),
                         foldMargin(v, params.gnormal, 0.1f));
}

}  // namespace QUtils
