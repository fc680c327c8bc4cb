#include "materials/main/core/PhongRefractionSampler.h"

#include <cmath>

#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

void PhongRefractionSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u1, int) {
    const float n = exponent;
    const float u2 = BRDFSampler::getDMCParam(spawned, 1);
    const Vector r = lobeVector(lobeU, lobeV, center, std::pow(u1, 1.0f / (n + 1.0f)), u2);
    if (preciseDot(r, testNormal) > 0.0) {
        result = Color();
        return;
    }
    spawned.dDdx = spawned.dDdy = Vector();
    spawned.rayProbability = useOwnProbability != 0.0f ? (n + 1.0f) * std::pow(u1, n / (n + 1.0f)) : sc.rayProbability;
    spawned.setRay(spawned.rayOrigin, r, r, 0.0, 1e18);
    const Color traced = spawned.traceCurrentRay();
    alphaSum += spawned.mtlResult.alpha;
    result = accumulate(traced);
}

void PhongRefractionSampler::multResult(float k) {
    sum *= k;
    alphaSum *= k;
}

}  // namespace QUtils
