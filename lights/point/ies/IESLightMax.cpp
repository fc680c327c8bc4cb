/*
 * Returns a grey colour: the profile's candela toward the shading point, attenuated by squared
 * distance.
 */
#include "lights/point/ies/IESLightMax.h"

#include "qutils/QuilContext.h"

namespace QUtils {

Color IESLightMax::getLightFilter(const QuilContext& sc) {
    Vector d = (sc.shadePoint - transform.offs).toVector();
    const float distanceSqr = d.lengthSqr();
    // Closer offsets stay unnormalised, avoiding division by near-zero length.
    if (d.length() >= 1e-6f)
        d = normalize(d);
    const float a = attenuation(profile.getCandela(inverseTransform.m * d, lookupMode(sc), false), distanceSqr);
    return Color(a, a, a);
}

}  // namespace QUtils
