#include "materials/main/core/BlinnDiffractionSampler.h"

#include <cmath>

#include "materials/main/core/Dispersion.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"

namespace QUtils {

void BlinnDiffractionSampler::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u1, int) {
    const float cosTheta = std::pow(u1, 1.0f / (exponent + 1.0f));
    const Vector m = lobeVector(frameU, frameV, frameN, cosTheta, BRDFSampler::getDMCParam(spawned, 1));
    const bool inherited = sc.wavelength != 0.0f;
    const float lambda =
        inherited ? sc.wavelength
                  : dispersionWavelengthStart + dispersionWavelengthSpan * BRDFSampler::getDMCParam(spawned, 2);
    Vector dir;
    unsigned char tir;
    getRefractDir(dir, sc.rayDir, m, getDispersionIOR(lambda, ior, abbe), tir);
    const double d = preciseDot(dir, testNormal);
    const bool through = sc.backSide ? (d < 0.0) == (tir != 0) : d <= 0.0;
    if (!through) {
        result = Color();
        return;
    }
    spawned.dDdx = spawned.dDdy = Vector();
    spawned.rayProbability = sc.rayProbability;
    Color traced;
    if (inherited) {
        traced = spawned.traceUnitDir(dir, 0.0, 1e18);
    } else {
        const Color rgb = dispersionWeight(lambda);
        const Color keptWeight = spawned.rayWeight;
        spawned.wavelength = lambda;
        spawned.rayWeight *= rgb;
        traced = spawned.traceUnitDir(dir, 0.0, 1e18) * rgb;
        spawned.rayWeight = keptWeight;
    }
    result = accumulate(traced);
}

}  // namespace QUtils
