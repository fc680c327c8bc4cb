// quil_BRDFGlass, the glass BRDF library. Descriptors enumerate from the last one built:
// BRDFGlassGlossy, then BRDFGlass.
#include "materials/brdfs/glass/BRDFGlass.h"
#include "materials/brdfs/glass/BRDFGlassGlossy.h"

namespace {

using QUtils::BRDFGlass;
using QUtils::BRDFGlassGlossy;

UserPluginDesc<BRDFGlass> brdfGlassDesc(2004110201, "BRDFGlass", BRDFGlass::parameters(), {InterfaceIDs::BSDF});
UserPluginDesc<BRDFGlassGlossy> brdfGlassGlossyDesc(2006130101, "BRDFGlassGlossy", BRDFGlassGlossy::parameters(),
                                                     {InterfaceIDs::BSDF});

}  // namespace

QUIL_LIBRARY("BRDFGlass", "Clear and frosted glass BRDFs for Quil")
