/*
 * Draws refraction directions from a Phong lobe, traces each accepted one in the spawned context
 * and sums its colour and alpha.
 */
#include "materials/main/core/PhongRefractionSampler.h"

#include <cmath>

#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

bool PhongRefractionSampler::sampleDirection(const QuilContext& sc, QuilContext& spawned, float u1, Vector& r) const {
    const float n = exponent;
    const float u2 = BRDFSampler::getDMCParam(spawned, 1);
    r = lobeVector(lobeU, lobeV, center, std::pow(u1, 1.0f / (n + 1.0f)), u2);
    // A rejected direction returns before spawned is changed; sample then answers black and adds
    // nothing to alphaSum.
    if (preciseDot(r, testNormal) > 0.0) return false;
    spawned.dDdx = spawned.dDdy = Vector();
    spawned.rayProbability = useOwnProbability != 0.0f ? (n + 1.0f) * std::pow(u1, n / (n + 1.0f)) : sc.rayProbability;
    return true;
}

void PhongRefractionSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u1, int) {
    Vector r;
    if (!sampleDirection(sc, spawned, u1, r)) {
        result = Color();
        return;
    }
    spawned.setRay(spawned.rayOrigin, r, r, 0.0, 1e18);
    const Color traced = spawned.traceCurrentRay();
    // The alpha is a result of the trace, so it is read after traceCurrentRay.
    alphaSum += spawned.mtlResult.alpha;
    result = accumulate(traced);
}

void PhongRefractionSampler::multResult(float k) {
    // Both sums take the same factor, so the alpha stays on the scale of the colour.
    sum *= k;
    alphaSum *= k;
}

}  // namespace QUtils
