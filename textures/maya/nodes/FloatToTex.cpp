/*
 * Passes a float input through as a texture; value and bounds both fall back to 0 when nothing is
 * connected, so the range always matches the value.
 */
#include "textures/maya/nodes/FloatToTex.h"

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

FloatToTexParams::FloatToTexParams() { addParamTextureFloat("input", 0.0f); }

FloatToTex::FloatToTex(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
    getParameterList()->setParamCache("input", &input);
}

float FloatToTex::getTexFloat(QuilContext& rc) { return floatOr(input, rc, 0.0f); }

void FloatToTex::getTexFloatBounds(float& min, float& max) { mayanodes::floatRangeOr(input, 0.0f, min, max); }

}  // namespace QUtils
