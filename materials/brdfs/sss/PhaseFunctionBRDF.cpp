/*
 * Weights single light samples by the phase function in eval, while traceForward returns the
 * context's diffuse lighting as an opaque result.
 */
#include "materials/brdfs/sss/PhaseFunctionBRDF.h"

#include <cmath>

#include "materials/brdfs/sss/DiffuseBRDF_roughness.h"
#include "materials/brdfs/sss/SSSPrepassMap.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/LightManager.h"
#include "qutils/QuilContext.h"

namespace QUtils {

float henyeyGreenstein(float g, float cosTheta) {
    // With g = 0.5 the value is 6 straight ahead (0.75 / 0.125) and 0.22 straight back (0.75 /
    // 3.375); g = 0 gives 1 everywhere.
    const float d = 1.0f + g * g - 2.0f * g * cosTheta;
    return (1.0f - g * g) / (d * std::sqrt(d));
}

Color PhaseFunctionBRDF::eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                              float probLight, int flags) {
    if (preciseDot(sc.bumpedNormal, dir) < 0.0) return Color();
    Color result;
    if (flags & 1) {
        float hg = henyeyGreenstein(prepass->phaseG, float(preciseDot(sc.rayDir, dir)));
        QuilGlobalLightManager* lights = getLightManager(sc);
        // The weight applies only if the light manager weights its samples; without a manager hg
        // stays as it is.
        if (lights && lights->weightsLightSamples(sc)) hg *= lightSampleWeight(probLight, 0.5f);
        result = color * lightColor * hg;
    }
    lightColor = rawColor = Color();
    return result;
}

void PhaseFunctionBRDF::traceForward(QuilContext& sc, int trace) {
    setOpaqueResult(sc, trace ? sc.evalDiffuse() : Color());
}

}  // namespace QUtils
