// The integrator a glossy sampler (of reflection or refraction) builds on the stack for one
// traceForward when its plug-in has an interpolation map: the map asks it for a new map sample
// at a point, it spawns the sampler's context and runs the core's adaptive integration over the
// sampler's setupContext, and hands back the light (unfiltered: each channel divided by the
// sampler's filter colour) with the sample record's packed colour.
#pragma once

#include "qutils/IrradianceMap.h"
#include "qutils/Samplers.h"

namespace QUtils {

class GlossyIrrIntegrator : public AdaptiveColorSampler, public IrradianceSampler {
public:
    GlossyIrrIntegrator(BRDFSampler& sampler, int traceArgument, const Color& filter, int numSamples)
        : sampler(sampler), traceArgument(traceArgument), filter(filter), numSamples(numSamples) {}

    // A new map sample at sc: the record gets the packed colour, a zero direction and no hit
    // distance (1e18).
    Color sample(QuilContext& sc, void* reserved, IrradianceSampleRecord* record) override;

    // One reflection sample: the traced colour times the spawned ray's filter colour (black
    // for a dropped sample), accumulated divided by the filter.
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int sampleHandle) override;
    void multResult(float weight) override { accumulated *= weight; }

private:
    BRDFSampler& sampler;
    int traceArgument;
    Color accumulated;
    Color filter;
    int numSamples;
};

}  // namespace QUtils
