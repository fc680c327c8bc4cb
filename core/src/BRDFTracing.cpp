// The core's default bodies of the sampler protocol: tracing a BRDF forward, the BSDF's
// side selection, the adaptive integrator and the bump vector.
#include <algorithm>

#include "qutils/MaterialServices.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/RenderChannels.h"
#include "qutils/Samplers.h"
#include "SampleSequences.h"

namespace QUtils {

namespace {

// Negative indices are skipped one by one, so a material can fill only some of the three channels.
// With no channel list or no writer, nothing is written.
void writeChannels(QuilContext& sc, const RenderChannelsInfo* channels, const Color values[3]) {
    if (!channels || !sc.channelWriter) return;
    for (int k = 0; k < 3; ++k)
        if (channels->indices[k] >= 0) sc.channelWriter->writeColor(channels->indices[k], values[k]);
}

// Has static storage, so reflectChannels and refractChannels can hand out its address.
const RenderChannelsInfo noChannels;

Color passedLight(const Color& t) {
    return Color(std::max(0.0f, 1.0f - t.r), std::max(0.0f, 1.0f - t.g), std::max(0.0f, 1.0f - t.b));
}

}  // namespace

Vector BRDFSampler::getDiffuseNormal(const QuilContext& sc) { return sc.bumpedNormal; }

// Ignores the alpha it is given, so the alpha that traceForward gathers counts only where this is
// overridden.
Color BRDFSampler::getAlphaContribution(const QuilContext& sc, const Color&) { return passedLight(getTransparency(sc)); }

// traceForward stores its third coordinate in samplingValue2, which is why dimension 2 bypasses
// getSamplingValue.
float BRDFSampler::getDMCParam(const QuilContext& spawned, int dim) {
    return dim == 2 ? spawned.samplingValue2 : spawned.getSamplingValue(dim);
}

void BRDFSampler::traceForward(QuilContext& sc, int doDiffuse) {
    // At least one sample, or the divisions by count below would divide by zero.
    const int count = std::max(getNumSamples(sc, 0), 1);
    int out = 0;
    Color sum, alphaSum;
    QuilContext* spawned = getNewContext(sc, out, count);
    if (spawned) {
        for (int i = 0; i < count; ++i) {
            // Midpoints of equal strata: a count of 4 gives 0.125, 0.375, 0.625 and 0.875.
            const float u = (float(i) + 0.5f) / float(count);
            spawned->samplingValues[0] = u;
            spawned->samplingValues[1] = radicalInverse(unsigned(i), 2);
            spawned->samplingValue2 = radicalInverse(unsigned(i), 3);
            // The sampling values must be in place before this call. A sample without positive
            // weight is not traced but still counts in the divisor: three white samples of weight
            // 1 out of four average 0.75.
            const float weight = setupContext(sc, *spawned, u, i);
            if (weight > 0.0f) {
                sum += adjustTracedColor(sc, spawned->traceCurrentRay()) * weight;
                alphaSum += spawned->mtlResult.alpha * weight;
            }
        }
        sc.releaseContext(spawned);
    }
    const Color mean = sum / float(count);
    sc.mtlResult.color = mean;
    sc.mtlResult.transparency = getTransparency(sc);
    // Without a spawned context no alpha was traced, so the complement of the transparency stored
    // just above is passed instead.
    sc.mtlResult.alpha =
        getAlphaContribution(sc, spawned ? alphaSum / float(count) : passedLight(sc.mtlResult.transparency));
    sc.mtlResult.alphaTransparency = sc.mtlResult.transparency;
    const Color values[3] = {mean, sc.filterColor, mean};
    writeChannels(sc, getRenderChannels(), values);
}

// Side 1 is used when backSide is set, otherwise side 0. A side without a BRDF lets everything
// through: white transparency, no colour.
void BSDFSampler::traceBSDFForward(QuilContext& sc, int doDiffuse) {
    if (BRDFSampler* brdf = getBRDF(sc.backSide ? 1 : 0)) {
        brdf->traceForward(sc, doDiffuse);
        return;
    }
    const Color white(1.0f, 1.0f, 1.0f);
    sc.mtlResult.color = sc.mtlResult.alpha = Color();
    sc.mtlResult.transparency = sc.mtlResult.alphaTransparency = white;
}

// Must pick the side as traceBSDFForward does, with the same white result for a missing BRDF.
Color BSDFSampler::getBSDFTransparency(QuilContext& sc) {
    BRDFSampler* brdf = getBRDF(sc.backSide ? 1 : 0);
    return brdf ? brdf->getTransparency(sc) : Color(1.0f, 1.0f, 1.0f);
}

// Returns noChannels instead of null when there are no settings; otherwise the pointer leads into
// the settings and lasts only as long as they do.
const RenderChannelsInfo* RenderChannelsInfo::reflectChannels(const QuilContext& sc) {
    const MaterialSettings* settings = getMaterialSettings(sc);
    return settings ? &settings->reflectChannels : &noChannels;
}

const RenderChannelsInfo* RenderChannelsInfo::refractChannels(const QuilContext& sc) {
    const MaterialSettings* settings = getMaterialSettings(sc);
    return settings ? &settings->refractChannels : &noChannels;
}

void DMCSampler::integrate(Color& result, AdaptiveColorSampler& sampler, QuilContext& sc,
                           QuilContext& newContext, int n, int streamID) {
    if (sc.recorder) sc.recorder->integrated(n, streamID);
    adaptiveSample(result, sampler, sc, newContext, n, streamID);
}

// For unit inputs the length is the sine of the angle between them, so an unbumped normal gives
// zero.
Vector getBumpVector(const Vector& n, const Vector& bumped) { return cross(n, bumped); }

}  // namespace QUtils
