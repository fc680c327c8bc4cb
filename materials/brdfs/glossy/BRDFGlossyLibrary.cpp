// quil_BRDFBlinn, the glossy BRDF library. Descriptors enumerate from the last one built:
// BRDFWard, then BRDFBlinn.
#include "materials/brdfs/glossy/BRDFBlinn.h"
#include "materials/brdfs/glossy/BRDFWard.h"

namespace {

using QUtils::BRDFBlinn;
using QUtils::BRDFWard;

UserPluginDesc<BRDFBlinn> brdfBlinnDesc(2004101903, "BRDFBlinn", BRDFBlinn::parameters(), {InterfaceIDs::BSDF});
UserPluginDesc<BRDFWard> brdfWardDesc(2007012601, "BRDFWard", BRDFWard::parameters(), {InterfaceIDs::BSDF});

}  // namespace

QUIL_LIBRARY("BRDFGlossy", "Glossy BRDFs for Quil")
