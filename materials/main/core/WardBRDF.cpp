#include <cmath>

#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ReflectionPolicySide.h"

namespace QUtils {

float WardBRDF::glossinessToParam(float g) const { return (1.0f - g) * (1.0f - g); }

void WardBRDF::setupReflectionSampler() {
    const Vector& v = context->rayDir;
    WardReflectionSampler& s = policy();
    fillReflectionPolicy(s, anisoFrame, anisoFrameInverse, signOfDot(v, params.gnormal),
                         foldMargin(v, params.gnormal, params.hilightSoften));
    fillGlossyPolicy(s);
}

}  // namespace QUtils
