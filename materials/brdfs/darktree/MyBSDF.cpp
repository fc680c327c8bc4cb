#include "materials/brdfs/darktree/MyBSDF.h"

#include "materials/brdfs/darktree/SideRule.h"

namespace QUtils {

BRDFSampler* MyBSDF::getBRDF(int side) {
    return sideRuleAnswers(side, sideWord, backSideWord) ? LayeredBSDF::getBRDF(side) : nullptr;
}

// The glass sampler is not part of this library yet: the refraction slot stays empty.
BSDFSampler* MyBSDF::setupRefraction(QuilContext&, float) { return nullptr; }

}  // namespace QUtils
