/*
 * Puts the shared side rule in front of the layered BSDF's answer and fills the refraction layer
 * from default inputs plus ior.
 */
#include "materials/brdfs/darktree/MyBSDF.h"

#include "materials/brdfs/darktree/SideRule.h"

namespace QUtils {

BRDFSampler* MyBSDF::getBRDF(int side) {
    return sideRuleAnswers(side, sideWord, backSideWord) ? LayeredBSDF::getBRDF(side) : nullptr;
}

BSDFSampler* MyBSDF::setupRefraction(QuilContext& sc, float ior) {
    GlassInputs in;
    in.ior = ior;
    refraction.init(sc, in);
    return &refraction;
}

}  // namespace QUtils
