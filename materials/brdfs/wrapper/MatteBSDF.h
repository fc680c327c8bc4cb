// The sampler a wrapper material hands the core per hit. Outside matte shading it forwards the
// BRDF to the base material's sampler; as a matte (shadow catcher) it is its own BRDF and sums
// the shadowed and unshadowed light that the lights bring, per light and in total.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class MatteBSDF : public BSDFSampler, public BRDFSampler {
public:
    // What traceForward leaves in the shading result.
    enum TraceMode : int { TRACE_EMPTY = 0, TRACE_OPAQUE = 1, TRACE_TRANSPARENT = 2 };

    // Resets the sampler for one hit: the base sampler (may be null), trace mode, matte switch
    // and light-combination flag; transparency and every light sum black.
    void init(BSDFSampler* baseSampler, int mode, int isMatte, int combination = 0);

    BRDFSampler* getBRDF(int side) override;
    QuilVolume* getVolume(const QuilContext& sc) override;

    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override { return getDiffuseColor(light); }
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float factor) override;
    void lightFinished(int lightIndex) override;
    void traceForward(QuilContext& sc, int doDiffuse) override;
    Color getTransparency(const QuilContext& sc) override { return matte ? transparency : Color(); }

    BSDFSampler* getBase() const { return base; }
    int getTraceMode() const { return traceMode; }
    int isMatte() const { return matte; }
    const Color& totalShadowed() const { return shadowedTotal; }
    const Color& totalUnshadowed() const { return unshadowedTotal; }

private:
    BSDFSampler* base = nullptr;
    int traceMode = TRACE_EMPTY;
    int matte = 0;
    Color transparency;
    Color shadowedSum, unshadowedSum;
    int lightCombination = 0;
    Color shadowedTotal, unshadowedTotal;
};

// Zeroes the four result colours and resets the fragment (if any) with weight 1.
void clearShadingResult(QuilContext& sc);

}  // namespace QUtils
