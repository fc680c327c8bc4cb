/*
 * Adds a default colour to a vertex colour texture in proportion to the weight reported as
 * missing. frameBegin looks up the float texture on the plug-in that owns vertex_color and keeps
 * the pointer, so getTexColor and getTexColorBounds only test it for null. It must therefore run
 * before either, or the weight counts as 0.
 */
#include "textures/maya/vertexcolor/TexMeshVertexColorWithDefault.h"

#include <algorithm>

#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/maya/vertexcolor/VertexColorDefault.h"

namespace QUtils {

TexMeshVertexColorWithDefaultParams::TexMeshVertexColorWithDefaultParams() {
    addParamTexture("vertex_color", PARAM_SINGLE);
    addParamTexture("default_color", PARAM_SINGLE);
}

TexMeshVertexColorWithDefault::TexMeshVertexColorWithDefault(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("vertex_color", &vertexColor);
    getParameterList()->setParamCache("default_color", &defaultColor);
}

void TexMeshVertexColorWithDefault::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    PluginBase* owner = vertexColor ? vertexColor->getPlugin() : nullptr;
    missingWeight = static_cast<TextureFloatInterface*>(PluginBase::getInterface(owner, TextureInterfaceIDs::TextureFloat));
}

AColor TexMeshVertexColorWithDefault::getTexColor(QuilContext& rc) {
    // Without vertex_color there is no owner to supply a weight, so the result stays opaque black
    // even with a default connected.
    const AColor color = vertexColor ? vertexColor->getTexColor(rc) : mayanodes::opaqueBlack;
    const float missing = missingWeight ? missingWeight->getTexFloat(rc) : 0.0f;
    return withWeightedDefault(color, missing, defaultColor, rc);
}

void TexMeshVertexColorWithDefault::getTexColorBounds(AColor& min, AColor& max) {
    AColor vLo, vHi, dLo, dHi;
    float wLo = 0.0f, wHi = 0.0f;
    mayanodes::colorRangeOr(vertexColor, mayanodes::opaqueBlack, vLo, vHi);
    mayanodes::colorRangeOr(defaultColor, mayanodes::transparentBlack, dLo, dHi);
    if (missingWeight) missingWeight->getTexFloatBounds(wLo, wHi);
    // With vertex colours 0..1, a default of 1 and weights 0..1, withLo is 0 + 0 * 1 = 0 and
    // withHi is 1 + 1 * 1 = 2.
    const AColor withLo = vLo + wLo * dLo, withHi = vHi + wHi * dHi;
    for (int k = 0; k < 3; ++k) {
        min.color[k] = std::min(vLo.color[k], withLo.color[k]);
        max.color[k] = std::max(vHi.color[k], withHi.color[k]);
    }
    min.alpha = std::min(vLo.alpha, withLo.alpha);
    max.alpha = std::max(vHi.alpha, withHi.alpha);
}

}  // namespace QUtils
