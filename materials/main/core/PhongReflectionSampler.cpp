#include "materials/main/core/PhongReflectionSampler.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

float PhongReflectionSampler::sampleLobe(float u1, float u2, Vector& r) const {
    const float n = param;
    r = normalize(lobeVector(lobeU, lobeV, reflectDir, std::pow(u1, 1.0f / (n + 1.0f)), u2));
    return (n + 1.0f) * std::pow(u1, n / (n + 1.0f));
}

float PhongReflectionSampler::probability(const Vector& r) const {
    const float n = param;
    const float c = dot(normalize(*inverseFrame * r), reflectDir);
    if (c < 1e-6f) return 0.0f;
    return (n + 1.0f) * std::pow(std::min(1.0f, c), n);
}

float PhongReflectionSampler::sampleDirection(const QuilContext& context, QuilContext& newContext, float u1, int) {
    Vector r;
    newContext.rayProbability = sampleLobe(u1, BRDFSampler::getDMCParam(newContext, 1), r);
    return finishSample(context, newContext, r, [&](const Vector& m) { return probability(m); });
}

void PhongReflectionSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int) {
    result = traceSample(spawned, sampleDirection(sc, spawned, u, 0));
}

}  // namespace QUtils
