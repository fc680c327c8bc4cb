// The integrand of a sampler's dispersive refraction: the core's adaptive sampler calls it per
// sample with the sampler's refraction context. It gathers the traced colour divided by the
// filter colour (unfiltered) and the traced alpha; when it gathers into the parent (a child
// that carries the alpha option under a context with a fragment list) it also adds the
// child's four result colours and fragment to the parent's.
#pragma once

#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

class BRDFIntegrator : public AdaptiveColorSampler {
public:
    // gatherInto: the parent whose result and fragment the samples are added to, or null.
    BRDFIntegrator(BRDFSampler& sampler, int rayFlags, const Color& filter, QuilContext* gatherInto = nullptr)
        : sampler(sampler), rayFlags(rayFlags), filter(filter), gatherInto(gatherInto) {}

    // The child's traced colour times its sample weight colour; black when setupContext
    // rejects the sample (its weight is kept in weight).
    void sample(Color& result, const QuilContext& parent, QuilContext& child, float u, int sampleHandle) override;
    // Scales both sums (and what was gathered) by x.
    void multResult(float x) override;

    Color alphaSum;
    Color rawSum;
    float weight = 0.0f;

private:
    BRDFSampler& sampler;
    int rayFlags;
    Color filter;
    QuilContext* gatherInto;
};

// The four colours of a result scaled (or accumulated) component-wise.
void scaleResult(QuilContext::MaterialResult& r, const Color& c);

}  // namespace QUtils
