/*
 * Shades a hit as an opaque Lambert surface: eval weighs one light by the rough cosine term, and
 * traceForward multiplies the colour by the gathered diffuse light.
 */
#include "materials/brdfs/sss/DiffuseBRDF_roughness.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

Color DiffuseBRDF_roughness::eval(const QuilContext&, const Vector& dir, Color& lightColor, Color& rawColor,
                                  float probLight, int flags) {
    Color result;
    if (flags & 1) {
        const float c = std::max(0.0f, float(preciseDot(dir, normal)));
        // At roughness 0 this is plain c; at roughness 1 it is a flat 0.5.
        float w = std::pow(c, 1.0f - roughness) * (2.0f - roughness) * 0.5f;
        // 2c is the cosine density c / pi relative to the uniform hemisphere density 1 / (2 pi).
        if (misWeights) w *= lightSampleWeight(probLight, 2.0f * c);
        result = lightColor * color * w;
    }
    lightColor = rawColor = Color();
    return result;
}

void DiffuseBRDF_roughness::traceForward(QuilContext& sc, int trace) {
    setOpaqueResult(sc, trace ? color * sc.evalDiffuse() : Color());
}

void setOpaqueResult(QuilContext& sc, const Color& colour) {
    sc.mtlResult.color = colour;
    sc.mtlResult.alpha = Color(1.0f, 1.0f, 1.0f);
    sc.mtlResult.transparency = Color();
    sc.mtlResult.alphaTransparency = Color();
}

}  // namespace QUtils
