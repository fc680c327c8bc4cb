// Irradiance behind a glossy refractive surface, computed by the core's GI engine: the sampler
// spawns the refraction context (kind 2, or 3 when it is to choose a wavelength), hands it the
// material's environment override and has the engine integrate N^2 samples under the
// refraction key, with the glossy refraction sampler or, with dispersion, the dispersion
// sampler as the engine's cache object (the integrands the layered BRDF points it at). As a
// sampler of the core's irradiance map it also fills the map's record.
#pragma once

#include "qutils/IrradianceMap.h"

namespace QUtils {

class AdaptiveColorSampler;
struct LayeredBRDFParams;

class RefractionIrradianceSampler : public IrradianceSampler {
public:
    // The hit's record: refractFilter (the spawn's weight), refractSubdivs, dispersionOn,
    // giRefractCaustics, glossyRaysAsGI, translucencyMode and the environment override.
    const LayeredBRDFParams* params = nullptr;
    // The direction refraction contexts are spawned along (the lobe centre).
    Vector center;
    // Ray flags added to the spawn's.
    int extraFlags = 0;
    AdaptiveColorSampler* glossyIntegrand = nullptr;
    AdaptiveColorSampler* dispersionIntegrand = nullptr;

    // Spawn flags extraFlags | 0x9004, | 0x200 without refractive GI caustics, | 0x10 when
    // glossy rays count as GI (always, or past the first GI bounce), | 0x40 with translucency.
    // N = refractSubdivs, 0 on rays with flag 0x20 and on rays of type 3 without a record.
    // A record gets the packed colour, a zero gradient and the distance 1e18.
    Color sample(QuilContext& sc, void* unused, IrradianceSampleRecord* record) override;
};

}  // namespace QUtils
