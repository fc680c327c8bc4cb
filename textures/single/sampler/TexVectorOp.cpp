/*
 * Sets up a vector math texture with two vectors, a multiplier for each, and outputs for products,
 * sums, scaled vectors and single components. The constructor binds the inputs to one shared
 * structure and the outputs to member objects. At frame begin the outputs receive their operands
 * in two ways: those that combine both vectors get the whole structure, while those based on one
 * vector get just that vector and its multiplier. The results are computed later, by the output
 * objects.
 */
#include "textures/single/sampler/TexVectorOp.h"

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

// The constructor of TexVectorOp repeats these names as keys, so the two lists have to change
// together.
class TexVectorOpParams : public QuilParameterListDesc {
public:
    TexVectorOpParams() {
        addParamTextureVector("vector_a", PARAM_SINGLE, "The first vector");
        addParamTextureVector("vector_b", PARAM_SINGLE, "The second vector");
        addParamTextureFloat("mult_a", PARAM_SINGLE, "Multiplier for the first vector");
        addParamTextureFloat("mult_b", PARAM_SINGLE, "Multiplier for the second vector");
        addOutputParamTextureFloat("dot_product", "The dot product");
        addOutputParamTextureVector("cross_product", "The cross product");
        addOutputParamTextureVector("sum", "The sum");
        addOutputParamTextureVector("difference", "The difference");
        addOutputParamTextureVector("result_a", "The first vector times the first multiplier");
        addOutputParamTextureVector("result_b", "The second vector times the second multiplier");
        addOutputParamTextureFloat("x", "The x-component of the first vector");
        addOutputParamTextureFloat("y", "The y-component of the first vector");
        addOutputParamTextureFloat("z", "The z-component of the first vector");
    }
};

}  // namespace

TexVectorOp::TexVectorOp(QuilPluginDesc* desc) : QuilPlugin(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("vector_a", &inputs.vectorA);
    params->setParamCache("vector_b", &inputs.vectorB);
    params->setParamCache("mult_a", &inputs.multA);
    params->setParamCache("mult_b", &inputs.multB);
    params->setOutputParamCache("dot_product", &dotProductTex);
    params->setOutputParamCache("cross_product", &crossProductTex);
    params->setOutputParamCache("sum", &sumTex);
    params->setOutputParamCache("difference", &differenceTex);
    params->setOutputParamCache("result_a", &resultATex);
    params->setOutputParamCache("result_b", &resultBTex);
    params->setOutputParamCache("x", &xTex);
    params->setOutputParamCache("y", &yTex);
    params->setOutputParamCache("z", &zTex);
}

// The outputs work with what was captured here, so every output needs its capture call in each
// frame; one without it would not follow a change of inputs.
void TexVectorOp::frameBegin(QuilRenderer* renderer) {
    QuilPlugin::frameBegin(renderer);
    dotProductTex.capture(inputs);
    crossProductTex.capture(inputs);
    sumTex.capture(inputs);
    differenceTex.capture(inputs);
    // The pairing matters: result_a takes vector_a with mult_a, and result_b takes vector_b with
    // mult_b.
    resultATex.capture(inputs.vectorA, inputs.multA);
    resultBTex.capture(inputs.vectorB, inputs.multB);
    // The component outputs read the first vector and get the same operands as result_a; vector_b
    // and mult_b do not reach them.
    xTex.capture(inputs.vectorA, inputs.multA);
    yTex.capture(inputs.vectorA, inputs.multA);
    zTex.capture(inputs.vectorA, inputs.multA);
}

QuilPluginDesc& texVectorOpDesc() {
    // Created once, on the first call, and shared by all later callers.
    static EmbeddedParamsDesc<TexVectorOp, TexVectorOpParams> desc(2005072202, "TexVectorOp");
    return desc;
}
