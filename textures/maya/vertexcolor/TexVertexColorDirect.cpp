/*
 * Looks up a colour set interface on the hit's shade data, asks it by name for a colour and a
 * missing weight, and adds the default for the missing part. frameBegin settles whether the name
 * is null or text before a hit passes it on. The bounds are left open, as the colours are known
 * only at the hit.
 */
#include "textures/maya/vertexcolor/TexVertexColorDirect.h"

#include "qutils/QuilContext.h"
#include "qutils/VertexColorSet.h"
#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/maya/vertexcolor/VertexColorDefault.h"

namespace QUtils {

namespace {

// Serves both the registered parameter default and the fallback in getTexColor, so the two agree.
AColor defaultDefault() { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }

}  // namespace

TexVertexColorDirectParams::TexVertexColorDirectParams() {
    addParamString("color_set_name", "", PARAM_SINGLE);
    addParamTexture("default_color", defaultDefault(), PARAM_SINGLE);
}

TexVertexColorDirect::TexVertexColorDirect(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("color_set_name", &colorSetName);
    getParameterList()->setParamCache("default_color", &defaultColor);
}

void TexVertexColorDirect::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // The parameter list caches the registered default "" for a name never given; such a name
    // has no text at all.
    if (!getParameterList()->isParamSet("color_set_name")) colorSetName.set(nullptr);
}

AColor TexVertexColorDirect::getTexColor(QuilContext& rc) {
    auto* sets = static_cast<VertexColorSetInterface*>(PluginBase::getInterface(rc.shadeData, VertexColorSetInterface::interfaceID));
    if (!sets) return mayanodes::opaqueBlack;
    AColor color = mayanodes::opaqueBlack;
    float missing = 0.0f;
    sets->getVertexColor(color, rc, colorSetName.ptr(), missing, 0);
    // The negated test also sends a NaN weight down this path, which returns the set's colour
    // unchanged.
    if (!(missing > 0.0f)) return color;
    // With no default texture, a weight of 0.25 changes alpha alone: 0.8 becomes 0.8 + 0.25 * 1 =
    // 1.05.
    return defaultColor ? withWeightedDefault(color, missing, defaultColor, rc) : color + missing * defaultDefault();
}

void TexVertexColorDirect::getTexColorBounds(AColor& min, AColor& max) { mayanodes::unboundedColor(min, max); }

}  // namespace QUtils
