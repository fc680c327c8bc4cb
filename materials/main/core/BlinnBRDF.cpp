#include <cmath>

#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ReflectionPolicySide.h"

namespace QUtils {

float BlinnBRDF::glossinessToParam(float g) const { return phongExponent(g); }

void BlinnBRDF::setupReflectionSampler() {
    const Vector& v = context->rayDir;
    BlinnReflectionSampler& s = policy();
    fillReflectionPolicy(s, anisoFrame, anisoFrameInverse, signOfDot(v, params.gnormal),
                         foldMargin(v, params.gnormal, params.hilightSoften));
    fillGlossyPolicy(s);
}

}  // namespace QUtils
