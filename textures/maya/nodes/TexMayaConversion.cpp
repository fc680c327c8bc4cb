/*
 * Multiplies a float texture by a constant factor, for values and for ranges alike; without an
 * input both are 0, whatever the factor.
 */
#include "textures/maya/nodes/TexMayaConversion.h"

#include <algorithm>

namespace QUtils {

TexMayaConversionParams::TexMayaConversionParams() {
    addParamTextureFloat("input");
    addParamFloat("conversion_factor", 1.0f);
    addOutputParamTextureFloat("output");
}

TexMayaConversion::TexMayaConversion(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
    getParameterList()->setParamCache("input", &input);
    getParameterList()->setParamCache("conversion_factor", &factor);
    getParameterList()->setOutputParamCache("output", static_cast<TextureFloatInterface*>(this));
}

float TexMayaConversion::getTexFloat(QuilContext& rc) { return input ? input->getTexFloat(rc) * factor : 0.0f; }

void TexMayaConversion::getTexFloatBounds(float& min, float& max) {
    if (!input) {
        min = max = 0.0f;
        return;
    }
    float lo, hi;
    input->getTexFloatBounds(lo, hi);
    // A negative factor swaps the ends, hence the sorting: 1 to 3 times -2 gives the products -2
    // and -6, and so the range -6 to -2.
    min = std::min(lo * factor, hi * factor);
    max = std::max(lo * factor, hi * factor);
}

}  // namespace QUtils
