// The refraction layer of the layered BRDF (sub-BRDF 1): the refraction part of the material
// as a sampler of its own, for sharp, glossy and dispersive refraction rays and for the
// straight continuation at the refraction depth, with the glossy highlight that light sees
// through the back of the surface. Everything it reads is the owner's per-hit set-up.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class LayeredBRDFBase;

class RefractBRDF : public BRDFSampler {
public:
    LayeredBRDFBase* owner;

    // refractWeight; light passes max(0, 1 - refractWeight) of itself.
    Color getLightMult(Color& light) override;
    // Flags bit 1 on the back side of a glossy, non-reflecting refraction that does not affect
    // shadows (and rays without 0x200): the Phong lobe of refractExponent around refractDir
    // towards dir, faded below a cosine of 0.1 and weighted against its own density; times
    // lightColor. Both light colours pass max(0, 1 - refractWeight) in every case.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    int getNumSamples(const QuilContext&, int) override;
    Color getTransparency(const QuilContext& sc) override;
    // None without refraction (trace off, ray depth 150, below the cut-off, or the exit colour
    // at the refraction depth). At the depth the ray goes on straight (0x8004, refractFilter);
    // sharp: refractDir with 0x8004, or 0x8044 with translucency; glossy: kind 2 along the lobe
    // centre (the reversed normal in translucency mode 1) with 0x9004 and the glossy flags,
    // after filling the glossy refraction or the dispersion sampler. A material that
    // propagates every channel (refractAffectAlpha 2) hands the parent's alpha option on.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    // The straight and sharp rays (with the environment override); a glossy lobe direction,
    // 0 on the reflection side; or the dispersion sampler's sample.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;

private:
    QuilContext* newGlossyContext(QuilContext& sc);
};

}  // namespace QUtils
