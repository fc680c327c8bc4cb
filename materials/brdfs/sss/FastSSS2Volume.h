// The medium inside a layered subsurface material in its refractive single-scatter mode: the
// core marches refracted rays through it. Each segment is attenuated by the extinction of the
// material at its end point and, for rays that are not shadow rays, gains the light scattered
// once along it. The coefficients are derived per call from the material's textures, without
// the blur clamp of a surface hit.
#pragma once

#include "qutils/MaterialServices.h"

namespace QUtils {

class BRDFSSS2Complex;
class FastSSS2BSDF;
class SSSPrepassMap;

class FastSSS2Volume : public QuilVolume {
public:
    // Both set at every frame begin of the owning material.
    const SSSPrepassMap* prepass = nullptr;
    const BRDFSSS2Complex* plugin = nullptr;

    int sampleSegment(QuilContext& sc) override;
    float getIOR(QuilContext& sc) override;
    // e^-(smallest extinction) at the context.
    float getMaxTransmittance(QuilContext& sc) override;

private:
    // The dipole coefficients of the medium at the context.
    void coefficientsAt(QuilContext& sc, FastSSS2BSDF& block) const;
};

}  // namespace QUtils
