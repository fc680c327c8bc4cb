/*
 * Supplies what clear glass adds to its base class: a parameter list filled on first use, a
 * sampler filled per hit from the bound glass fields, and a text writer built anew for each GPU
 * request.
 */
#include "materials/brdfs/glass/BRDFGlass.h"

#include <cstdint>

#include "materials/brdfs/glass/GlassShaderSource.h"

namespace QUtils {

QuilParameterListDesc* BRDFGlass::parameters() {
    static QuilParameterListDesc list;
    if (list.getNumParams() == 0) GlassParams::describe(list);
    return &list;
}

void BRDFGlass::initBSDF(QuilContext& sc, Element* element, int) { glass.fill(sc, *element); }

int BRDFGlass::emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                                OCLData& data) {
    const GlassShaderSource text(gpuInstanceNumber(getInstanceID()), getPluginName(), glass, true);
    return text.emit(item, resultVar, target, source, data);
}

}  // namespace QUtils
