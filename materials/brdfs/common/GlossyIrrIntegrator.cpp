/*
 * Gathers the light for one map sample: the record overload spawns a context and starts the
 * integration, which calls the other overload for each ray, and both share accumulated.
 */
#include "materials/brdfs/common/GlossyIrrIntegrator.h"

#include "qutils/IrradianceSample.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr int mapSampleFlag = 0x800;

}  // namespace

Color GlossyIrrIntegrator::sample(QuilContext& sc, void*, IrradianceSampleRecord* record) {
    int key = 0;
    QuilContext* spawned = sampler.getNewContext(sc, key, traceArgument);
    // Reset even when no context is spawned, so the record then holds black.
    accumulated = Color();
    if (spawned) {
        spawned->rayFlags |= mapSampleFlag;
        Color result;
        DMCSampler::integrate(result, *this, sc, *spawned, numSamples, key);
        sc.releaseContext(spawned);
    }
    if (record) {
        record->packedIrradiance = encodeIrradiance(accumulated);
        record->direction = Vector();
        record->distance = 1e18f;
    }
    return accumulated;
}

void GlossyIrrIntegrator::sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int) {
    const float w = sampler.setupContext(sc, spawned, u, traceArgument);
    if (w == 0.0f) {
        result = Color();
        return;
    }
    result = spawned.traceCurrentRay() * spawned.filterColor;
    // Undoes the filter: 0.2 through a filter of 0.5 counts as 0.4; channels with a near-zero
    // filter add nothing.
    for (int i = 0; i < 3; ++i)
        if (filter[i] > 1e-6f) accumulated[i] += result[i] / filter[i];
}

}  // namespace QUtils
