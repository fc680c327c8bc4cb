#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ReflectionPolicySide.h"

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

}  // namespace QUtils
