/*
 * Builds a colour from up to four float textures and can invert its red, green and blue. The
 * constructor binds parameters to the plug-in's members, and frame begin copies those members into
 * the output object, which does the evaluation for both the plug-in's own colour and the "color"
 * output. Until the first capture the output object holds null inputs and so reads as 1
 * everywhere.
 */
#include "textures/single/sampler/Float3ToAColor.h"

#include <algorithm>

#include "textures/single/common/EmbeddedParamsDesc.h"

using namespace QUtils;

namespace {

class Float3ToAColorParams : public QuilParameterListDesc {
public:
    Float3ToAColorParams() {
        addParamTextureFloat("float1", PARAM_SINGLE, "First color");
        addParamTextureFloat("float2", PARAM_SINGLE, "Second color");
        addParamTextureFloat("float3", PARAM_SINGLE, "Third color");
        addParamTextureFloat("alpha", PARAM_SINGLE, "Alpha");
        addOutputParamTexture("color", "The resulting color");
        addParamBool("invert", false);
    }
};

// The order is fixed: indices 0 to 2 become red, green and blue, while index 3 is alpha, which
// inversion skips.
const char* const inputNames[4] = {"float1", "float2", "float3", "alpha"};

}  // namespace

AColor Float3ToAColorTex::getTexColor(QuilContext& rc) {
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = inputs[i] ? inputs[i]->getTexFloat(rc) : 1.0f;
    // Inverting 0.25 gives 0.75; 1.4 would give -0.4 and is raised to 0. An unconnected channel
    // turns from 1 to 0.
    if (invert)
        for (int i = 0; i < 3; ++i) v[i] = std::max(0.0f, 1.0f - v[i]);
    return AColor(v[0], v[1], v[2], v[3]);
}

// The alpha texture is not asked: the alpha range is always [1, 1]. Inverted ends are not clamped.
void Float3ToAColorTex::getTexColorBounds(AColor& min, AColor& max) {
    min.alpha = max.alpha = 1.0f;
    for (int i = 0; i < 3; ++i) {
        float lo = 1.0f, hi = 1.0f;
        if (inputs[i]) inputs[i]->getTexFloatBounds(lo, hi);
        // Inversion swaps the ends: [0.2, 0.7] becomes [0.3, 0.8].
        min.color[i] = invert ? 1.0f - hi : lo;
        max.color[i] = invert ? 1.0f - lo : hi;
    }
}

Vector Float3ToAColorTex::getTexBumpVector(QuilContext& rc) {
    Vector sum;
    for (int i = 0; i < 3; ++i)
        if (inputs[i]) sum += inputs[i]->getTexBumpVector(rc);
    // The divisor stays 3 when fewer inputs are connected, so a missing one counts as a zero
    // vector.
    const Vector bump(sum.x / 3.0f, sum.y / 3.0f, sum.z / 3.0f);
    return invert ? -bump : bump;
}

Float3ToAColor::Float3ToAColor(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    for (int i = 0; i < 4; ++i) params->setParamCache(inputNames[i], &inputs[i]);
    params->setParamCache("invert", &invert);
    params->setOutputParamCache("color", &colorTex);
}

void Float3ToAColor::frameBegin(QuilRenderer* renderer) {
    QuilTexture::frameBegin(renderer);
    colorTex.capture(inputs, invert);
}

QuilPluginDesc& float3ToAColorDesc() {
    static EmbeddedParamsDesc<Float3ToAColor, Float3ToAColorParams> desc(2005081818, "Float3ToAColor",
                                                                         {TextureInterfaceIDs::Texture});
    return desc;
}
