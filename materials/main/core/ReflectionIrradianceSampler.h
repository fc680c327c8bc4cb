// Glossy reflection integrated by the core: the sampler spawns the reflection context (kind 2,
// flags extraFlags | 0x9002, | 0x200 without reflective GI caustics, | 0x10 when glossy rays
// count as GI) along the normal with its origin normal reversed, hands it the environment
// override, and has DMCSampler::integrate take n x n samples (stream 159729069) of the
// reflection model's policy, which it holds by value. The answer is what the policy summed.
// As a sampler of the core's irradiance map it also fills the map's record.
#pragma once

#include "materials/main/core/BlinnReflectionSampler.h"
#include "materials/main/core/PhongReflectionSampler.h"
#include "materials/main/core/TheQuilReflectionSampler.h"
#include "materials/main/core/WardReflectionSampler.h"
#include "qutils/IrradianceMap.h"

namespace QUtils {

struct LayeredBRDFParams;

template <class S>
class ReflectionIrradianceSampler : public IrradianceSampler {
public:
    // The hit's record: reflectWeight, normal, reflectSubdivs, giReflectCaustics,
    // glossyRaysAsGI and the environment override. Set before each use.
    const LayeredBRDFParams* params;
    S reflectionSampler;
    int extraFlags;

    // n = reflectSubdivs; 0 on rays with flag 0x20, and on rays of type 3 without a record. A
    // record gets the packed colour, a zero gradient and the distance 1e18.
    Color sample(QuilContext& sc, void* unused, IrradianceSampleRecord* record) override;

    static constexpr int streamID = 159729069;
};

extern template class ReflectionIrradianceSampler<PhongReflectionSampler>;
extern template class ReflectionIrradianceSampler<BlinnReflectionSampler>;
extern template class ReflectionIrradianceSampler<WardReflectionSampler>;
extern template class ReflectionIrradianceSampler<TheQuilReflectionSampler>;

}  // namespace QUtils
