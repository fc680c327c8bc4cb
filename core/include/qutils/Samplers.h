// Sampler bases of the core that lights drive: the BRDF sampler of a shading point, the
// adaptive colour sampler with the core's sampling loop, and ray-differential set-up.
#pragma once

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilVolume;
struct RenderChannelsInfo;

// The BRDF of one shading point as lights see it.
class QUIL_API BRDFSampler {
public:
    virtual ~BRDFSampler() {}
    // Light arriving from direction dir (unit, toward the light) with shaded colour
    // lightColor and unshadowed colour rawColor, reflected toward the viewer. probLight is
    // the light's sampling probability (1e18: an emitter without extent); flags 1 asks for
    // the diffuse part, 2 for the specular part, 3 for both. Both light colours are the
    // caller's variables: the BRDF attenuates them in place to the light it passes on to the
    // layers behind it (by its transmission, whatever the flags ask for), so callers pass
    // copies they may lose.
    virtual Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor,
                       float probLight, int flags) = 0;
    // Scales whatever the BRDF accumulated for lighting since the last call.
    virtual void multiplyLight(float factor) = 0;

    // The rest of the protocol, as materials fill it. Each default body is stated here once
    // and is the body every sampler has unless it replaces the operation.
    // Diffuse colour for light colour `light`: black, light untouched.
    virtual Color getDiffuseColor(Color& light) { return Color(); }
    // Normal for diffuse lighting: the context's shading normal (bumpedNormal).
    virtual Vector getDiffuseNormal(const QuilContext& sc);
    // What the BRDF makes of light `light` (its multiplier times the light), attenuating light
    // in place to what passes to the layers below. Default: a white multiplier, so the light
    // itself, left untouched; lights then keep their colour for a BRDF without a multiplier.
    virtual Color getLightMult(Color& light) { return light; }
    // Closes one light's samples: nothing.
    virtual void lightFinished(int lightIndex) {}
    // 1: the core may answer diffuse lighting from its irradiance map.
    virtual int useIrradianceMap() { return 1; }
    // Shades the point into the context's result colours: the core's body (BRDFTracing.cpp).
    // m = max(getNumSamples(sc, 0), 1); one context from getNewContext(sc, out, m) (none:
    // nothing is traced); for sample i, u = (i + 0.5) / m and dimensions 1 and 2 of the
    // context are the base-2 and base-3 radical inverses of i; w = setupContext(sc, new, u, i);
    // when w > 0 the ray is traced (traceCurrentRay) and adjustTracedColor(sc, traced) * w
    // added. The result colour is the sum / m (the mean, rejected samples counting as black),
    // transparency getTransparency(sc), alpha getAlphaContribution(sc, a) with a the mean alpha
    // the traced rays brought back (max(0, 1 - transparency) when nothing was traced), the fourth colour
    // the transparency; the result colour, the context's filterColor and the mean traced colour go to the
    // channels of getRenderChannels() through the context's channel writer.
    virtual void traceForward(QuilContext& sc, int doDiffuse);
    // Samples the core's traceForward takes (not squared): 0.
    virtual int getNumSamples(const QuilContext& sc, int kind) { return 0; }
    // Share of light passed through the surface: black (opaque).
    virtual Color getTransparency(const QuilContext& sc) { return Color(); }
    // Traced colour as it enters the result: unchanged.
    virtual Color adjustTracedColor(const QuilContext& sc, const Color& traced) { return traced; }
    // Alpha of the shaded point, given the alpha the caller found for it (a sampler that
    // passes alpha on through itself returns it): max(0, 1 - getTransparency(sc)) per channel,
    // alpha ignored.
    virtual Color getAlphaContribution(const QuilContext& sc, const Color& alpha);
    // The spawned context that traceForward samples through, or null (the default).
    virtual QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) { return nullptr; }
    // Sets up sample `index` at u in newContext; its weight (0: rejected). Default 0.
    virtual float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) {
        return 0.0f;
    }
    // Channels the traced colour goes to: none.
    virtual const RenderChannelsInfo* getRenderChannels() { return nullptr; }
    // Sub-BRDFs the core samples itself: none; the weight is left untouched.
    virtual int getNumSubBRDFs() { return 0; }
    virtual BRDFSampler* getSubBRDF(int index, Color& weight) { return nullptr; }
    virtual Color getSelfIllumination(const QuilContext& sc) { return Color(); }

    // Sampling value of dimension dim (0, 1 or 2) of a spawned context.
    static float getDMCParam(const QuilContext& spawned, int dim);
};

// An integrand that the core's adaptive sampler evaluates sample by sample.
class AdaptiveColorSampler {
public:
    virtual ~AdaptiveColorSampler() {}
    // One sample at u (values 2 and 3: the spawned context's dimensions 1, 2); rejected: black.
    virtual void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u,
                        int sampleHandle) = 0;
    // Scales what the sampler accumulated besides its results.
    virtual void multResult(float weight) = 0;
};

// The core's adaptive sampling loop. The stand-in is deterministic: it takes max(n, 1)
// stratified samples. Sample i of count m passes u = (i + 0.5) / m and leaves v in the
// spawned context's sampling value 1: when m is a square k * k, (u, v) are the centres of a
// k x k grid (u = (i mod k + 0.5) / k, v = (i div k + 0.5) / k); otherwise v is the base-2
// radical inverse of i. Dimension 2 (samplingValue2) is the base-3 radical inverse of i.
// total = the mean of the samples; multResult(1 / m) is called once.
QUIL_API void adaptiveSample(Color& total, AdaptiveColorSampler& sampler, const QuilContext& sc,
                             QuilContext& spawned, int n, int sampleHandle);

// The stand-in core's scene for shadow rays: tests script what a traced ray meets.
class ShadowOccluder {
public:
    virtual ~ShadowOccluder() {}
    // Opacity (per component, 1 = opaque) that the spawned context's ray accumulates.
    virtual Color opacity(const QuilContext& ray) = 0;
};

// Sets the ray differentials of a spawned ray toward dir (the stand-in records the direction,
// kind and spread in the spawned context).
QUIL_API void setReflectDerivs(const QuilContext& sc, QuilContext& spawned, const Vector& dir,
                               int kind, float spread);

// The BSDF of one shading point as the core asks it for the side it shades (0 front, 1 back).
class QUIL_API BSDFSampler {
public:
    virtual ~BSDFSampler() {}
    virtual BRDFSampler* getBRDF(int side) = 0;
    // The core's body: getBRDF(backSide ? 1 : 0)->traceForward(sc, doDiffuse); without a BRDF
    // for that side the point is fully transparent (colour and alpha black, transparency and
    // fourth colour white).
    virtual void traceBSDFForward(QuilContext& sc, int doDiffuse);
    // The volume behind the surface: none.
    virtual QuilVolume* getVolume(const QuilContext& sc) { return nullptr; }
    // The share of light the BSDF passes at the context: the core's body is the
    // getTransparency of getBRDF(backSide ? 1 : 0), white (fully transparent) without one.
    virtual Color getBSDFTransparency(QuilContext& sc);
};

// Channel indices the core keeps for traced light: the result colour, the filter colour and
// the traced colour go to indices[0], [1] and [2] (-1: not written). The sets are the
// sequence data's (MaterialSettings::reflectChannels / refractChannels).
struct RenderChannelsInfo {
    int indices[3] = {-1, -1, -1};
    // The sets of the sequence data the context's renderer holds; sets of -1 without one.
    QUIL_API static const RenderChannelsInfo* reflectChannels(const QuilContext& sc);
    QUIL_API static const RenderChannelsInfo* refractChannels(const QuilContext& sc);
};

// The core's adaptive integrator over a sampler.
struct DMCSampler {
    // n samples of the integrand (the adaptiveSample loop: stratified u, dimension 1 of
    // newContext as adaptiveSample documents, dimension 2 the base-3 radical inverse of i);
    // result = their mean. The count and stream ID are recorded in the context's
    // integrateLog when it has one.
    QUIL_API static void integrate(Color& result, AdaptiveColorSampler& sampler, QuilContext& sc,
                                   QuilContext& newContext, int n, int streamID);
};

// Rotation axis that carries the unit normal n toward the bumped normal: n x bumped (its length
// the sine of the angle; zero when the two agree). n + n x (-b) is then bumped plus
// n * (1 - n . bumped).
QUIL_API Vector getBumpVector(const Vector& n, const Vector& bumped);

}  // namespace QUtils
