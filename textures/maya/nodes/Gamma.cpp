/*
 * Raises each colour channel to one over the matching gamma channel, with white for an unconnected
 * input. Values and bounds use the same fallbacks, so the range describes what is evaluated, while
 * the source text reduces the gamma colour to a single number.
 */
#include "textures/maya/nodes/Gamma.h"

#include <cstring>

#include "qutils/ShaderSource.h"
#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/maya/nodes/PowerRange.h"

namespace QUtils {

GammaParams::GammaParams() {
    addParamTexture("input", PARAM_SINGLE, "The input color");
    addParamTexture("gamma", PARAM_SINGLE, "Gamma values");
    addOutputParamTexture("color", "The resulting color");
}

Gamma::Gamma(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("input", &input);
    params->setParamCache("gamma", &gamma);
    params->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

// RTTexInterface is a separate base class, so the cast is needed to hand out the pointer to that
// part of the object.
PluginInterface* Gamma::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
    return QuilTexture::getInterface(id);
}

AColor Gamma::getTexColor(QuilContext& rc) {
    const Color c = colorOr(input, rc, mayanodes::white).color;
    const Color g = colorOr(gamma, rc, mayanodes::white).color;
    using mayanodes::gammaCorrected;
    return AColor(gammaCorrected(c.r, g.r), gammaCorrected(c.g, g.g), gammaCorrected(c.b, g.b), 1.0f);
}

void Gamma::getTexColorBounds(AColor& min, AColor& max) {
    AColor cLo, cHi, gLo, gHi;
    mayanodes::colorRangeOr(input, mayanodes::white, cLo, cHi);
    mayanodes::colorRangeOr(gamma, mayanodes::white, gLo, gHi);
    mayanodes::channelRange(cLo.color, cHi.color, gLo.color, gHi.color, mayanodes::gammaExtent, min, max);
}

int Gamma::getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                     OCLData& data) {
    if (!target || std::strcmp(target, "MaterialDescriptor") != 0) return 0;
    getRTTexInterfaceSource(input, outputName, resultVar, target, source, data);
    // Without a gamma texture the input's text stands alone.
    if (gamma) {
        AColor lo, hi;
        gamma->getTexColorBounds(lo, hi);
        // The midpoint of the bounds, averaged over the channels: 2 to 2.4 in all three sums to
        // 13.2, halved and divided by 3 gives 2.2, and 0.454545 is printed.
        const float mean = ((lo.color.r + hi.color.r) + (lo.color.g + hi.color.g) + (lo.color.b + hi.color.b)) * 0.5f / 3.0f;
        source.printf("gamma %f\n", double(1.0f / mean));
    }
    return 1;
}

}  // namespace QUtils
