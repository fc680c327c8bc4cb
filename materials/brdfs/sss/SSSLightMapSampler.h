// Computes one pre-pass sample of a subsurface material's map: the irradiance at the sampler's
// context (direct light through a Lambert sampler of the hit's reflectance, plus the diffuse
// lighting when GI scatters into the material), divided back by the reflectance.
#pragma once

#include "qutils/IrradianceMap.h"

namespace QUtils {

class SSSLightMapSampler : public IrradianceSampler {
public:
    SSSLightMapSampler(int traceFlag, QuilContext& context, const Color& reflectance, int scatterGI)
        : traceFlag(traceFlag), context(context), reflectance(reflectance), scatterGI(scatterGI) {}

    // Irradiance at the sampler's own context (sc is the map's); black when traceFlag is 0.
    // A record gets the packed irradiance and the hit point.
    Color sample(QuilContext& sc, void* reserved, IrradianceSampleRecord* record) override;

private:
    int traceFlag;
    QuilContext& context;
    Color reflectance;
    int scatterGI;
};

}  // namespace QUtils
