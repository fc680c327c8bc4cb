/*
 * Traces one refraction sample at a time and adds it to the integrator's own sums and, when
 * gatherInto is set, to the parent's result and fragment. Because sample only accumulates,
 * multResult has to scale both places by the same factor to keep them in step.
 */
#include "materials/brdfs/common/BRDFIntegrator.h"

#include "qutils/Fragment.h"

namespace QUtils {

void scaleResult(QuilContext::MaterialResult& r, const Color& c) {
    r.color *= c;
    r.alpha *= c;
    r.transparency *= c;
    r.alphaTransparency *= c;
}

void BRDFIntegrator::sample(Color& result, const QuilContext& parent, QuilContext& child, float u, int) {
    weight = sampler.setupContext(parent, child, u, rayFlags);
    // A rejected sample leaves before any sum is touched, so it adds nothing to the parent either.
    if (weight == 0.0f) {
        result = Color();
        return;
    }
    result = child.traceCurrentRay() * child.spawnWeight;
    // A channel whose filter is 1e-6 or less is left out, which avoids dividing by nearly zero.
    for (int i = 0; i < 3; ++i)
        if (filter[i] > 1e-6f) rawSum[i] += result[i] / filter[i];
    alphaSum += child.mtlResult.alpha;
    if (!gatherInto) return;
    if (child.fragment && gatherInto->fragment) gatherInto->fragment->addWeighted(*child.fragment, Color(1.0f, 1.0f, 1.0f));
    QuilContext::MaterialResult& r = gatherInto->mtlResult;
    r.color += child.mtlResult.color;
    r.alpha += child.mtlResult.alpha;
    r.transparency += child.mtlResult.transparency;
    r.alphaTransparency += child.mtlResult.alphaTransparency;
}

void BRDFIntegrator::multResult(float x) {
    if (x == 1.0f) return;
    rawSum *= x;
    alphaSum *= x;
    if (!gatherInto) return;
    const Color c(x, x, x);
    scaleResult(gatherInto->mtlResult, c);
    if (gatherInto->fragment) gatherInto->fragment->scale(c);
}

}  // namespace QUtils
