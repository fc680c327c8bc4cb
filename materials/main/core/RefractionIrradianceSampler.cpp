/*
 * Spawns one refraction context for the hit, lets the engine integrate irradiance through it with
 * the glossy or the dispersion integrand, hands the context back and, if asked, fills the
 * irradiance map's record.
 */
#include "materials/main/core/RefractionIrradianceSampler.h"

#include "framework/plugin/SampleCount.h"
#include "materials/main/core/LayeredBRDFParams.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

int refractionFlags(const QuilContext& sc, const LayeredBRDFParams& p, int extraFlags) {
    int flags = extraFlags | QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_GLOSSY | QuilContext::RAY_REFRACT;
    if (p.giRefractCaustics == 0) flags |= 0x200;
    if (p.glossyRaysAsGI == 2 || (p.glossyRaysAsGI == 1 && sc.giDepth > 0)) flags |= QuilContext::RAY_GI;
    if (p.translucencyMode != 0) flags |= 0x40;
    return flags;
}

}  // namespace

Color RefractionIrradianceSampler::sample(QuilContext& sc, void*, IrradianceSampleRecord* record) {
    const LayeredBRDFParams& p = *params;
    // Kind 3 needs a ray that has no wavelength yet. One that already carries a wavelength spawns
    // kind 2, yet still uses the dispersion integrand and key below, since that choice looks at
    // dispersionOn alone.
    const int kind = p.dispersionOn && sc.wavelength == 0.0f ? 3 : 2;
    QuilContext* spawned = sc.newSpawnContext(kind, p.refractFilter, refractionFlags(sc, p, extraFlags), center);
    spawned->setEnvironmentOverride(p.environmentOverride, p.environmentPriority, 1);
    int n = p.refractSubdivs;
    if ((sc.rayFlags & QuilContext::RAY_CAUSTICS) || (sc.rayType == 3 && !record)) n = 0;
    const int samples = callSamplesOfSubdivs(n);
    const Color irradiance =
        p.dispersionOn ? spawned->computeIrradiance(samples, QuilGIEngine::refractionDispersionKey, dispersionIntegrand)
                       : spawned->computeIrradiance(samples, QuilGIEngine::refractionKey, glossyIntegrand);
    // The irradiance is held by value, so the context can go back before the record is written; sc
    // owns the spawn and has to get it back on each path out.
    sc.releaseContext(spawned);
    if (record) {
        record->packedIrradiance = encodeIrradiance(irradiance);
        record->gradient = Vector();
        record->distance = 1e18f;
    }
    return irradiance;
}

}  // namespace QUtils
