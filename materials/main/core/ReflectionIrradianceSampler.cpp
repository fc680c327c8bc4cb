/*
 * Integrates glossy reflection for one hit: a single context is spawned, the policy draws and
 * traces its samples through it, and the policy's sum is the answer. The caller must set params
 * and prepare the policy beforehand, as sample fills in neither.
 */
#include "materials/main/core/ReflectionIrradianceSampler.h"

#include "framework/plugin/SampleCount.h"
#include "materials/main/core/LayerRays.h"
#include "materials/main/core/LayeredBRDFParams.h"
#include "qutils/QuilContext.h"

namespace QUtils {

template <class S>
Color ReflectionIrradianceSampler<S>::sample(QuilContext& sc, void*, IrradianceSampleRecord* record) {
    const LayeredBRDFParams& p = *params;
    int flags = extraFlags | QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_GLOSSY | QuilContext::RAY_REFLECT;
    if (p.giReflectCaustics == 0) flags |= 0x200;
    if (glossyCountsAsGI(p.glossyRaysAsGI, sc)) flags |= QuilContext::RAY_GI;
    QuilContext* spawned = sc.newSpawnContext(2, p.reflectWeight, flags, p.normal);
    spawned->spawnVector = -spawned->spawnVector;
    spawned->setEnvironmentOverride(p.environmentOverride, p.environmentPriority, 1);
    int n = p.reflectSubdivs;
    // Such rays ask for 0 subdivisions instead of the material's count; on type 3, a record to
    // fill keeps the full count.
    if ((sc.rayFlags & QuilContext::RAY_CAUSTICS) || (sc.rayType == 3 && !record)) n = 0;
    Color integrated;
    DMCSampler::integrate(integrated, reflectionSampler, sc, *spawned, callSamplesOfSubdivs(n), streamID);
    // The answer comes from the policy's sum; the value that integrate writes into integrated is
    // not used.
    const Color answer = reflectionSampler.sum;
    sc.releaseContext(spawned);
    if (record) {
        record->packedIrradiance = encodeIrradiance(answer);
        record->gradient = Vector();
        record->distance = 1e18f;
    }
    return answer;
}

template class ReflectionIrradianceSampler<PhongReflectionSampler>;
template class ReflectionIrradianceSampler<BlinnReflectionSampler>;
template class ReflectionIrradianceSampler<WardReflectionSampler>;
template class ReflectionIrradianceSampler<TheQuilReflectionSampler>;

}  // namespace QUtils
