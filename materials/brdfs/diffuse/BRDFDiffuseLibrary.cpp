// quil_BRDFDiffuse, the diffuse BRDF library. Descriptors enumerate from the last one built:
// BRDFDiffuse_forSSS, then BRDFDiffuse.
#include "materials/brdfs/diffuse/BRDFDiffuse.h"
#include "materials/brdfs/diffuse/BRDFDiffuse_forSSS.h"

namespace {

using QUtils::BRDFDiffuse;
using QUtils::BRDFDiffuse_forSSS;

UserPluginDesc<BRDFDiffuse> brdfDiffuseDesc(2004101901, "BRDFDiffuse", BRDFDiffuse::parameters(),
                                            {InterfaceIDs::BSDF});
UserPluginDesc<BRDFDiffuse_forSSS> brdfDiffuseSSSDesc(2007010103, "BRDFDiffuse_forSSS",
                                                      BRDFDiffuse_forSSS::parameters(), {InterfaceIDs::BSDF});

}  // namespace

QUIL_LIBRARY("BRDFDiffuse", "Diffuse BRDFs for regular and sss materials")
