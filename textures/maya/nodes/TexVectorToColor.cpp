/*
 * Turns a vector texture into an opaque colour texture. The parameter list caches the connected
 * texture in input, and both the colour and its bounds read it through opaqueColor; while input is
 * null, both are made from the zero vector.
 */
#include "textures/maya/nodes/TexVectorToColor.h"

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

TexVectorToColorParams::TexVectorToColorParams() {
    addParamTextureVector("input");
    addOutputParamTexture("color");
}

TexVectorToColor::TexVectorToColor(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("input", &input);
    getParameterList()->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

AColor TexVectorToColor::getTexColor(QuilContext& rc) {
    return mayanodes::opaqueColor(input ? input->getTexVector(rc) : Vector(0.0f, 0.0f, 0.0f));
}

void TexVectorToColor::getTexColorBounds(AColor& min, AColor& max) {
    Vector lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    if (input) input->getTexVectorBounds(lo, hi);
    min = mayanodes::opaqueColor(lo);
    max = mayanodes::opaqueColor(hi);
}

}  // namespace QUtils
