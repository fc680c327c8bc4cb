/*
 * Describes its static parameter list on the first call only, and switches on two fill options
 * before the shared glossy fill reads them.
 */
#include "materials/brdfs/glossy/BRDFBlinn.h"

namespace QUtils {

QuilParameterListDesc* BRDFBlinn::parameters() {
    static QuilParameterListDesc params;
    if (params.getNumParams() == 0) describeParams(params);
    return &params;
}

void BRDFBlinn::initBSDF(QuilContext& sc, Element* element, int flags) {
    GlossyFillOptions options;
    options.anisotropyOnTextureFreeRays = true;
    options.gammaCorrectColor = true;
    fillSampler(sc, *element, flags, options);
}

}  // namespace QUtils
