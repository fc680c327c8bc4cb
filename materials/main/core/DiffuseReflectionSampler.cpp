/*
 * Draws one direction, traces it and adds the colour to the running sum; a rejected direction
 * gives black and adds nothing. Both kinds of direction store their probability in units of 1/(2
 * pi): 0.5 for the sphere, 2 cos theta for the hemisphere.
 */
#include "materials/main/core/DiffuseReflectionSampler.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"

namespace QUtils {

double DiffuseReflectionSampler::rayDistance(const QuilContext& sc) {
    const MaterialSettings* settings = getMaterialSettings(sc);
    return settings && settings->gi.rayDistanceOn ? double(settings->gi.rayDistance) : 1e18;
}

bool DiffuseReflectionSampler::sampleDirection(const QuilContext& sc, QuilContext& spawned, float u1, Vector& r) const {
    const float phi = 6.2831855f * BRDFSampler::getDMCParam(spawned, 1);
    if ((sc.hitKind & 3) == 2) {
        // A height spread evenly over -1 to 1 covers the sphere evenly; u1 0.75 gives z 0.5.
        const float z = 2.0f * (u1 - 0.5f);
        const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        r = Vector(s * std::cos(phi), s * std::sin(phi), z);
        spawned.rayProbability = 0.5f;
    } else {
        // For example, u1 0.25 gives c 0.5 and a probability of 1.
        const float s = std::sqrt(1.0f - u1), c = std::sqrt(u1);
        r = u * (s * std::cos(phi)) + v * (s * std::sin(phi)) + w * c;
        spawned.rayProbability = 2.0f * c;
        // The negated comparison also rejects a NaN.
        if (!(preciseDot(r, geomNormal) > -0.001)) return false;
    }
    const Vector h = differentialAxis(r, viewDir);
    spawned.dDdx = mirrorAbout(sc.dDdx, h);
    spawned.dDdy = mirrorAbout(sc.dDdy, h);
    return true;
}

void DiffuseReflectionSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u1, int) {
    Vector r;
    if (!sampleDirection(sc, spawned, u1, r)) {
        result = Color();
        return;
    }
    spawned.setRay(spawned.rayOrigin, r, r, 0.0, rayDistance(sc));
    result = accumulate(spawned.traceCurrentRay());
}

}  // namespace QUtils
