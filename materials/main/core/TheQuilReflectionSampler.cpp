/*
 * Draws one reflection direction from the model, folds it above both planes, mirrors the ray
 * differentials to match and traces it.
 */
#include "materials/main/core/TheQuilReflectionSampler.h"

#include "materials/main/core/ShadingMath.h"
#include "materials/main/core/TheQuilModel.h"
#include "qutils/QuilContext.h"

namespace QUtils {

void TheQuilReflectionSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u1, int) {
    const Vector& v = sc.rayDir;
    const float u2 = BRDFSampler::getDMCParam(spawned, 1);
    Vector r = theQuilSampleDir(u1, u2, param, v, *frame, spawned.rayProbability, *inverseFrame);
    r = foldAbovePlane(r, normal, viewSign, soften);
    r = foldAbovePlane(r, gnormal, viewSign, soften);
    // The axis is taken from the folded r, not from the model's normal, so the differentials
    // follow the direction that is traced.
    const Vector h = differentialAxis(r, v);
    spawned.dDdx = mirrorAbout(sc.dDdx, h);
    spawned.dDdy = mirrorAbout(sc.dDdy, h);
    result = accumulate(spawned.traceUnitDir(r, 0.0, 1e18));
}

}  // namespace QUtils
