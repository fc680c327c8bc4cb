/*
 * Connects the diffuse plug-in to its parameter fields: the constructor binds them, initBSDF has
 * them fill a sampler for the hit, and emitShaderSource hands the same fields to a short-lived
 * text writer.
 */
#include "materials/brdfs/diffuse/BRDFDiffuse.h"

#include <cstdint>

#include "materials/brdfs/diffuse/DiffuseShaderSource.h"

namespace QUtils {

BRDFDiffuse::BRDFDiffuse(QuilPluginDesc* desc) : SimpleBSDF(desc) {
    if (QuilParameterList* list = getParameterList()) params.bind(*list);
}

QuilParameterListDesc* BRDFDiffuse::parameters() {
    static QuilParameterListDesc list;
    // Filled only while empty, so a repeated call does not register the parameters twice.
    if (list.getNumParams() == 0) DiffuseParams::describe(list, false);
    return &list;
}

PluginInterface* BRDFDiffuse::getInterface(InterfaceID id) {
    if (id == RTMtlInterface::ID) return static_cast<RTMtlInterface*>(this);
    return QuilBSDF::getInterface(id);
}

void BRDFDiffuse::initBSDF(QuilContext& sc, Element* element, int flags) {
    params.fill(sc, (flags & 1) == 0, *element);
}

int BRDFDiffuse::emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                                  OCLData& data) {
    const DiffuseShaderSource text(gpuInstanceNumber(getInstanceID()), getPluginName(), params);
    return text.emit(item, resultVar, target, source, data);
}

}  // namespace QUtils
