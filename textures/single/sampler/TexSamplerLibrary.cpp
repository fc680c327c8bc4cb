// The library quil_TexSampler: its descriptors in build order (the enumeration visits them
// backwards, "Float3ToAColor" first) and its library descriptor.
#include "textures/single/sampler/Float3ToAColor.h"
#include "textures/single/sampler/TexAColorOp.h"
#include "textures/single/sampler/TexFloatOp.h"
#include "textures/single/sampler/TexSampler.h"
#include "textures/single/sampler/TexVectorOp.h"

namespace {

const struct DescriptorsInBuildOrder {
    DescriptorsInBuildOrder() {
        texSamplerDesc();
        texVectorOpDesc();
        texFloatOpDesc();
        texAColorOpDesc();
        float3ToAColorDesc();
    }
} descriptorsInBuildOrder;

}  // namespace

QUIL_LIBRARY("SamplerInfo", "Sampler info texture and vector/color operations for Quil")
