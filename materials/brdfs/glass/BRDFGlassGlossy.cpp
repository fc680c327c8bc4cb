/*
 * Feeds one glass sampler from two parameter sets, the shared glass ones and the frosted ones. The
 * first frame begin of a render decides whether the refraction map is registered, and initBSDF
 * later hands the map's index to the frosted fill.
 */
#include "materials/brdfs/glass/BRDFGlassGlossy.h"

#include <cstdint>

#include "materials/brdfs/glass/GlassShaderSource.h"

namespace QUtils {

BRDFGlassGlossy::BRDFGlassGlossy(QuilPluginDesc* desc) : BRDFGlassBase(desc), imap(this) {
    if (QuilParameterList* list = getParameterList()) frosted.bind(*list);
}

QuilParameterListDesc* BRDFGlassGlossy::parameters() {
    static QuilParameterListDesc list;
    // The list is static, so the count keeps a second call from registering the same parameters
    // again.
    if (list.getNumParams() == 0) {
        GlassParams::describe(list);
        FrostedParams::describe(list);
    }
    return &list;
}

void BRDFGlassGlossy::renderBegin(QuilRenderer* renderer) {
    BRDFGlassBase::renderBegin(renderer);
    mapRegistered = false;
}

void BRDFGlassGlossy::renderEnd(QuilRenderer* renderer) {
    BRDFGlassBase::renderEnd(renderer);
    mapRegistered = false;
}

void BRDFGlassGlossy::frameBegin(QuilRenderer* renderer) {
    BRDFGlassBase::frameBegin(renderer);
    if (mapRegistered) return;
    // Set before the test below, so a render that does not want the map is not asked again at its
    // next frame. renderBegin and renderEnd clear it.
    mapRegistered = true;
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    const MaterialSettings* found = sequence ? MaterialSettings::find(sequence) : nullptr;
    if (!frosted.wantsInterpolationMap(glass.trace_refractions, found ? *found : MaterialSettings::defaults())) return;
    imap.registerWith(sequence, "Registering refraction interpolation map for BRDFGlassGlossy\n");
}

void BRDFGlassGlossy::initBSDF(QuilContext& sc, Element* element, int) {
    // The glass fill initialises the sampler, and the frosted values are then set on top of it.
    glass.fill(sc, *element);
    frosted.fill(sc, imap.getMapIndex(), *element);
}

int BRDFGlassGlossy::emitShaderSource(const char* item, const char* resultVar, const char* target,
                                      ShaderSource& source, OCLData& data) {
    // With false for sharp only the material description is written, and OpenCL items return 0.
    const GlassShaderSource text(gpuInstanceNumber(getInstanceID()), getPluginName(), glass, false);
    return text.emit(item, resultVar, target, source, data);
}

}  // namespace QUtils
