#include <algorithm>
#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ReflectionPolicySide.h"
#include "materials/main/core/ShadingMath.h"

namespace QUtils {

float PhongBRDF::glossinessToParam(float g) const { return phongExponent(g); }

// Phong samples around the mirror direction, so its side and margin are the mirror
// direction's, and its lobe frame is the mirror direction's basis bent by the stretch.
void PhongBRDF::setupReflectionSampler() {
    PhongReflectionSampler& s = policy();
    fillReflectionPolicy(s, anisoStretch, anisoStretchInverse, -signOfDot(reflectDir, params.gnormal),
                         foldMargin(reflectDir, params.gnormal, params.hilightSoften));
    fillGlossyPolicy(s);
    Vector u, v;
    makeOrthonormalBasis(reflectDir, u, v);
    s.lobeU = anisoStretch * u;
    s.lobeV = anisoStretch * v;
    s.reflectDir = reflectDir;
}

// The Phong lobe of hilightParam around the mirror direction, the light taken back through
// the anisotropic stretch.
Color PhongBRDF::evalHilight(float cosLight, const Vector& lightDir, float probLight) {
    const Vector l = normalize(anisoStretchInverse * lightDir);
    const float s = float(preciseDot(l, reflectDir));
    if (s < 1e-6f) return Color();
    const float n = hilightParam;
    return finishHilight(std::pow(std::min(s, 1.0f), n) * (n + 1.0f) * 0.5f, cosLight, probLight, true);
}

}  // namespace QUtils
