// A wrapper that shades another BSDF under a bumped normal: every operation goes to the BRDF
// the wrapped BSDF gives for the side asked last; the forward tracing and the diffuse normal
// see the context's normal rotated by the bump vector (and the hit point moved by the offset).
// Filled by setup at every hit; owns nothing.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class BumpBRDFSampler : public BRDFSampler, public BSDFSampler {
public:
    Vector bumpVector;
    Vector bumpOffset;
    int initSideFlag;  // the transmission-side flag at set-up
    BRDFSampler* currentBRDF;
    BSDFSampler* wrappedBSDF;

    void setup(BSDFSampler* wrapped, const Vector& bump, const Vector& offset, int sideFlag);

    // n + n x v (v the bump vector, negated on back-side hits) scaled to the length of n; n when
    // the rotated vector is not longer than 1e-6.
    Vector rotate(const QuilContext& sc, const Vector& n) const;
    // The bump-normal channel's value (alias 131): the context's normal in the frame of the
    // two surface tangents and the reversed ray direction, normalised; (0, 0, 1) for a
    // degenerate frame.
    static Vector bumpNormalValue(const QuilContext& sc);

    // --- BRDFSampler: forwarded to currentBRDF ---
    Color getDiffuseColor(Color& light) override;
    Vector getDiffuseNormal(const QuilContext& sc) override;
    Color getLightMult(Color& light) override;
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float factor) override;
    void lightFinished(int lightIndex) override;
    int useIrradianceMap() override;
    // currentBRDF's tracing under the rotated normal and moved point, which are then restored
    // exactly; the bump-normal channel is written when the render has it.
    void traceForward(QuilContext& sc, int doDiffuse) override;
    int getNumSamples(const QuilContext& sc, int kind) override;
    Color getTransparency(const QuilContext& sc) override;
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
    int getNumSubBRDFs() override;
    BRDFSampler* getSubBRDF(int index, Color& weight) override;

    // --- BSDFSampler ---
    // The wrapper itself when the wrapped BSDF has a BRDF for the side (kept as currentBRDF).
    BRDFSampler* getBRDF(int side) override;
    QuilVolume* getVolume(const QuilContext& sc) override;

    static constexpr int bumpNormalAlias = 131;
};

}  // namespace QUtils
