// The core's evaluation of a light sampler.
#include "qutils/LightSampler.h"

#include "qutils/QuilContext.h"

namespace QUtils {

// Evaluates one light sample in a spawned context, tracing its ray only if the light direction
// value is positive. When no context is spawned, eval returns 0 without touching the result.
LightSampler::~LightSampler() {}

int LightSampler::eval(QuilContext& sc, BRDFSampler& brdf, LightResult& result, unsigned requestFlags) {
    int handle = 0;
    unsigned flags = requestFlags;
    QuilContext* spawned = sampleLight(sc, &brdf, &handle, &flags);
    if (!spawned)
        return 0;
    if (lightDirection(sc, *spawned, 0.5f) > 0.0f)
        spawned->traceCurrentRay();
    shadeLight(*spawned, result);
    // Released last, since shadeLight still reads the context.
    sc.releaseContext(spawned);
    return 1;
}

float LightSampler::getDMCParam(const QuilContext& spawned, int dim) { return spawned.getSamplingValue(dim); }

}  // namespace QUtils
