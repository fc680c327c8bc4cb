// A self-illumination layer: emits a colour, reflects no light and lets the layers below show
// through its transparency. Filled by setup at every hit; owns nothing.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class LightBSDF : public BRDFSampler, public BSDFSampler {
public:
    Color emitColor;
    Color transparency;
    int sideWord;  // single-sided flag of the side rule
    int flipped;   // the transmission-side flag, inverted on back-side hits
    int traceEmission;

    void setup(const QuilContext& sc, const Color& emit, const Color& transparency, int sideWord, int traceEmission);

    // --- BRDFSampler ---
    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override { return getDiffuseColor(light); }
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    // The emission (kept on the flipped side only when traceEmission is set) with the
    // transparency; the emission also goes to the self-illumination channel (alias 104).
    void traceForward(QuilContext& sc, int doDiffuse) override;
    // Black for shadow rays of the self-illumination kind (flag 0x1000000).
    Color getTransparency(const QuilContext& sc) override;
    Color getSelfIllumination(const QuilContext& sc) override;

    // --- BSDFSampler ---
    BRDFSampler* getBRDF(int side) override;

    static constexpr int opaqueShadowFlag = 0x1000000;
    static constexpr int selfIlluminationAlias = 104;
};

}  // namespace QUtils
