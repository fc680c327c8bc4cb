/*
 * Connects the two-colour operator to the plug-in framework. Parameters are bound to members in
 * the constructor, copied into the output objects at frame begin, and read from there whenever a
 * texture is sampled. The operator's own colour and bump vector go to the output object that the
 * mode selects, and so do its bounds except in mode 9, which derives them from the plain
 * difference. Sampling therefore relies on frame begin having run after the inputs last changed.
 */
#include "textures/single/sampler/TexAColorOp.h"

#include <algorithm>
#include <cstring>

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

// The names declared here are the keys that the constructor of TexAColorOp binds, so a renamed
// parameter must be changed in both places.
class TexAColorOpParams : public QuilParameterListDesc {
public:
    TexAColorOpParams() {
        addParamTexture("color_a", PARAM_SINGLE, "The first color");
        addParamTexture("color_b", PARAM_SINGLE, "The second color");
        addParamTextureFloat("mult_a", PARAM_SINGLE, "Multiplier for the first color");
        addParamTextureFloat("mult_b", PARAM_SINGLE, "Multiplier for the second color");
        addParamTextureFloat("result_alpha", PARAM_SINGLE,
                             "The alpha for the result; if not specified, the resulting alpha taken from the first "
                             "color)");
        addParamInt("mode", 0, PARAM_SINGLE,
                    "Which output should be considered as the output of the main texture (0 - result_a, 1 - "
                    "result_b, 2 - product, 3 - sum, 4 - difference, 5 - power, 6 - division, 7 - Minimum, 8 - "
                    "Maximum, 9 - absolute difference)");
        addOutputParamTexture("product", "(color_a*mult_a)*(color_b*mult_b)");
        addOutputParamTexture("division", "(color_a*mult_a)/(color_b*mult_b)");
        addOutputParamTexture("minimum", "Min(color_a*mult_a , color_b*mult_b)");
        addOutputParamTexture("maximum", "Max(color_a*mult_a , color_b*mult_b)");
        addOutputParamTexture("sum", "(color_a*mult_a)+(color_b*mult_b)");
        addOutputParamTexture("difference", "(color_a*mult_a)-(color_b*mult_b)");
        addOutputParamTexture("result_a", "color_a*mult_a");
        addOutputParamTexture("result_b", "color_b*mult_b");
        addOutputParamTextureFloat("red", "(color_a*mult_a).r");
        addOutputParamTextureFloat("green", "(color_a*mult_a).g");
        addOutputParamTextureFloat("blue", "(color_a*mult_a).b");
        addOutputParamTextureFloat("alpha", "(color_a*mult_a).a");
        addOutputParamTextureFloat("intensity", "mult_a*(color_a.r+color_a.g+color_a.b)/3.0");
        addOutputParamTexture("power", "(color_a*mult_a)^mult_b");
    }
};

}  // namespace

TexAColorOp::TexAColorOp(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    // The addresses of members are registered, not their values, so the bound members must stay at
    // the same place for as long as the parameter list may write to them.
    params->setParamCache("color_a", &inputs.colorA);
    params->setParamCache("color_b", &inputs.colorB);
    params->setParamCache("mult_a", &inputs.multA);
    params->setParamCache("mult_b", &inputs.multB);
    params->setParamCache("result_alpha", &inputs.resultAlpha);
    params->setParamCache("mode", &mode);
    params->setOutputParamCache("product", &productTex);
    params->setOutputParamCache("sum", &sumTex);
    params->setOutputParamCache("difference", &differenceTex);
    params->setOutputParamCache("result_a", &resultATex);
    params->setOutputParamCache("result_b", &resultBTex);
    params->setOutputParamCache("power", &powerTex);
    params->setOutputParamCache("division", &divisionTex);
    params->setOutputParamCache("minimum", &minimumTex);
    params->setOutputParamCache("maximum", &maximumTex);
    // RTex and ITex inherit PluginBase beside their float texture base. The cast names the float
    // texture subobject explicitly, so that this is the pointer registered for the output.
    params->setOutputParamCache("red", static_cast<TextureFloatInterface*>(&redTex));
    params->setOutputParamCache("green", &greenTex);
    params->setOutputParamCache("blue", &blueTex);
    params->setOutputParamCache("alpha", &alphaTex);
    params->setOutputParamCache("intensity", static_cast<TextureFloatInterface*>(&intensityTex));
}

PluginInterface* TexAColorOp::getInterface(InterfaceID id) {
    // The GPU interface is a second base class, so the pointer has to be that of its own
    // subobject, which may differ from this. Other ids are left to the base class.
    if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
    return QuilTexture::getInterface(id);
}

void TexAColorOp::frameBegin(QuilRenderer* renderer) {
    // The base class goes first, so that whatever it updates in the bound members is already in
    // place when they are copied below.
    QuilTexture::frameBegin(renderer);
    productTex.capture(inputs);
    sumTex.capture(inputs);
    differenceTex.capture(inputs);
    absDifferenceTex.capture(inputs);
    resultATex.capture(inputs.colorA, inputs.multA, inputs.resultAlpha);
    resultBTex.capture(inputs.colorB, inputs.multB, inputs.resultAlpha);
    powerTex.capture(inputs);
    divisionTex.capture(inputs);
    minimumTex.capture(inputs);
    maximumTex.capture(inputs);
    // The float outputs receive neither color_b nor result_alpha. The "alpha" output therefore
    // stays color_a.alpha * mult_a even when result_alpha is connected, for example 0.5 * 0.5 =
    // 0.25.
    redTex.capture(inputs.colorA, inputs.multA);
    greenTex.capture(inputs.colorA, inputs.multA);
    blueTex.capture(inputs.colorA, inputs.multA);
    alphaTex.capture(inputs.colorA, inputs.multA);
    intensityTex.capture(inputs.colorA, inputs.multA);
}

TextureInterface* TexAColorOp::selected() {
    switch (mode) {
        case 1: return &resultBTex;
        case 2: return &productTex;
        case 3: return &sumTex;
        case 4: return &differenceTex;
        case 5: return &powerTex;
        case 6: return &divisionTex;
        case 7: return &minimumTex;
        case 8: return &maximumTex;
        // The absolute difference has no output parameter of its own and is reached through this
        // mode alone.
        case 9: return &absDifferenceTex;
        // Mode 0 and any number outside 1 to 9 end here, so the result is never null and callers
        // can use it without a test.
        default: return &resultATex;
    }
}

// In mode 9 a colour channel whose difference may be negative folds onto [0, largest magnitude].
void TexAColorOp::getTexColorBounds(AColor& min, AColor& max) {
    if (mode != 9) {
        selected()->getTexColorBounds(min, max);
        return;
    }
    // The signed range is needed first, because the fold depends on where its ends lie relative to
    // zero.
    differenceTex.getTexColorBounds(min, max);
    for (int i = 0; i < 3; ++i) {
        if (min.color[i] < 0.0f) {
            // The upper end must be set before the lower one is overwritten, since it reads the
            // old minimum. [-0.3, 0.2] becomes [0, 0.3], and [-0.5, -0.2] becomes [0, 0.5]. A
            // channel whose minimum is already zero or more keeps its range.
            max.color[i] = std::max(-min.color[i], max.color[i]);
            min.color[i] = 0.0f;
        }
    }
}

int TexAColorOp::getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                           OCLData& data) {
    // The null tests come before strcmp, which must not be given a null pointer. Any other output
    // name or target returns 0 and leaves the source untouched.
    if (!outputName || !target || std::strcmp(outputName, "color") != 0 || std::strcmp(target, "MaterialDescriptor") != 0)
        return 0;
    getRTTexInterfaceSource(inputs.colorA, outputName, resultVar, target, source, data);
    return 1;
}

QuilPluginDesc& texAColorOpDesc() {
    // Constructed on the first call and kept until the program ends, so each call returns the same
    // object and the reference stays valid.
    static EmbeddedParamsDesc<TexAColorOp, TexAColorOpParams> desc(2005072206, "TexAColorOp");
    return desc;
}
