/*
 * Reduces a colour to one weighted grey value, for points and for ranges; without an input both
 * give 0.
 */
#include "textures/maya/nodes/TexLuminance.h"

namespace QUtils {

namespace {
float luminance(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
}  // namespace

TexLuminanceParams::TexLuminanceParams() {
    addParamTexture("input");
    addOutputParamTextureFloat("luminance");
}

TexLuminance::TexLuminance(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
    getParameterList()->setParamCache("input", &input);
    getParameterList()->setOutputParamCache("luminance", static_cast<TextureFloatInterface*>(this));
}

float TexLuminance::getTexFloat(QuilContext& rc) { return input ? luminance(input->getTexColor(rc).color) : 0.0f; }

void TexLuminance::getTexFloatBounds(float& min, float& max) {
    if (!input) {
        min = max = 0.0f;
        return;
    }
    AColor lo, hi;
    input->getTexColorBounds(lo, hi);
    // The weights are all positive, so the lowest channels give the lowest sum and the highest the
    // highest: a range from black to (1, 0.5, 0) gives 0 to 0.595.
    min = luminance(lo.color);
    max = luminance(hi.color);
}

}  // namespace QUtils
