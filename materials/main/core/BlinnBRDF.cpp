#include <algorithm>
#include <cmath>

#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ReflectionPolicySide.h"
#include "materials/main/core/ShadingMath.h"

namespace QUtils {

float BlinnBRDF::glossinessToParam(float g) const { return phongExponent(g); }

void BlinnBRDF::setupReflectionSampler() {
    const Vector& v = context->rayDir;
    BlinnReflectionSampler& s = policy();
    fillReflectionPolicy(s, anisoFrame, anisoFrameInverse, signOfDot(v, params.gnormal),
                         foldMargin(v, params.gnormal, params.hilightSoften));
    fillGlossyPolicy(s);
}

// The Blinn lobe of hilightParam over the half vector in the anisotropic frame, over the
// factor 2 (H.V) that turns half-vector density into light-direction density.
Color BlinnBRDF::evalHilight(float cosLight, const Vector& lightDir, float probLight) {
    const Vector& v = context->rayDir;
    const float n = std::max(0.0f, hilightParam);
    const Vector half = lightDir - v;
    Vector h = anisoFrameInverse * half;
    if (length(h) > 1e-12f) h = normalize(h);
    float d = 0.0f;
    if (h.z >= 1e-6f) {
        const float s = -2.0f * float(preciseDot(normalize(half), v));
        if (s >= 1e-6f) d = std::pow(std::min(h.z, 1.0f), n) * (n + 1.0f) * 0.5f / s;
    }
    return finishHilight(d * 0.5f, cosLight, probLight, true);
}

}  // namespace QUtils
