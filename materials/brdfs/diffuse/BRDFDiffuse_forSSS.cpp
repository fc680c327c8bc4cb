/*
 * Binds the diffuse parameters, back_color among them, and fills a two-sided sampler per hit
 * through fillForSSS, where a ray flag selects surface or back colour.
 */
#include "materials/brdfs/diffuse/BRDFDiffuse_forSSS.h"

namespace QUtils {

BRDFDiffuse_forSSS::BRDFDiffuse_forSSS(QuilPluginDesc* desc) : SimpleBSDF(desc) {
    if (QuilParameterList* list = getParameterList()) params.bind(*list);
}

QuilParameterListDesc* BRDFDiffuse_forSSS::parameters() {
    static QuilParameterListDesc list;
    if (list.getNumParams() == 0) DiffuseParams::describe(list, true);
    return &list;
}

void BRDFDiffuse_forSSS::initBSDF(QuilContext& sc, Element* element, int) { params.fillForSSS(sc, *element); }

}  // namespace QUtils
