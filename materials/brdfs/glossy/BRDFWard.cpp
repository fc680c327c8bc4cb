/*
 * Describes its static parameter list on the first call only, and runs the shared glossy fill with
 * default options.
 */
#include "materials/brdfs/glossy/BRDFWard.h"

namespace QUtils {

QuilParameterListDesc* BRDFWard::parameters() {
    static QuilParameterListDesc params;
    if (params.getNumParams() == 0) describeParams(params);
    return &params;
}

void BRDFWard::initBSDF(QuilContext& sc, Element* element, int flags) {
    fillSampler(sc, *element, flags, GlossyFillOptions());
}

}  // namespace QUtils
