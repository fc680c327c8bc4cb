/*
 * Declares the parameters of a two-number math texture and connects them to the objects that
 * compute its results. The constructor registers two input pointers and nine output members under
 * the names the parameter list declares. At frame begin the input pointers are handed to every
 * output, and each output then evaluates by itself when it is sampled, so no arithmetic is done
 * here.
 */
#include "textures/single/sampler/TexFloatOp.h"

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

// These names are the keys the constructor registers its members under, so a rename has to be made
// in both places.
class TexFloatOpParams : public QuilParameterListDesc {
public:
    TexFloatOpParams() {
        addParamTextureFloat("float_a", PARAM_SINGLE, "The first number");
        addParamTextureFloat("float_b", PARAM_SINGLE, "The second number");
        addOutputParamTextureFloat("product", "float_a*float_b");
        addOutputParamTextureFloat("ratio", "float_a/float_b");
        addOutputParamTextureFloat("sum", "float_a+float_b");
        addOutputParamTextureFloat("difference", "float_a-float_b");
        addOutputParamTextureFloat("power", "The first number raised to the power of the second number");
        addOutputParamTextureFloat("sin", "sin(float_a*float_b)");
        addOutputParamTextureFloat("cos", "cos(float_a*float_b)");
        addOutputParamTextureFloat("min", "min(float_a, float_b)");
        addOutputParamTextureFloat("max", "max(float_a, float_b)");
    }
};

}  // namespace

TexFloatOp::TexFloatOp(QuilPluginDesc* desc) : QuilPlugin(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("float_a", &floatA);
    params->setParamCache("float_b", &floatB);
    params->setOutputParamCache("product", &productTex);
    params->setOutputParamCache("ratio", &ratioTex);
    params->setOutputParamCache("sum", &sumTex);
    params->setOutputParamCache("difference", &differenceTex);
    params->setOutputParamCache("power", &powerTex);
    params->setOutputParamCache("sin", &sinTex);
    params->setOutputParamCache("cos", &cosTex);
    params->setOutputParamCache("min", &minTex);
    params->setOutputParamCache("max", &maxTex);
}

void TexFloatOp::frameBegin(QuilRenderer* renderer) {
    QuilPlugin::frameBegin(renderer);
    // An output left out of this array would keep its null operands and go on reading the
    // unconnected defaults, so a new output must be added here as well as registered in the
    // constructor.
    samplerops::FloatPairTex* outputs[] = {&productTex, &ratioTex, &sumTex, &differenceTex, &powerTex,
                                           &sinTex,     &cosTex,   &minTex, &maxTex};
    for (samplerops::FloatPairTex* out : outputs) out->capture(floatA, floatB);
}

QuilPluginDesc& texFloatOpDesc() {
    // Constructed on the first call; later calls return the same object.
    static EmbeddedParamsDesc<TexFloatOp, TexFloatOpParams> desc(2005072205, "TexFloatOp");
    return desc;
}
