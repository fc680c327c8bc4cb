#include <algorithm>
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

// The Ward lobe of roughness hilightParam over the half vector in the anisotropic frame. It
// takes the larger of the light's and the view's cosine, so a light at the horizon can still
// show a highlight.
Color WardBRDF::evalHilight(float cosLight, const Vector& lightDir, float probLight) {
    const Vector& v = context->rayDir;
    const float alpha = hilightParam;
    const float m = std::max(cosLight, -dot(v, params.normal));
    if (m < 0.001f) return Color();
    Vector h = anisoFrameInverse * (lightDir - v);
    if (length(h) >= 1e-6f) h = normalize(h);
    const float cosh = h.z;
    if (cosh < 0.001f) return Color();
    const float d = std::exp(-(1.0f / (cosh * cosh) - 1.0f) / alpha) / (2.0f * m * alpha) * 0.5f;
    return finishHilight(d, cosLight, probLight, true);
}

}  // namespace QUtils
