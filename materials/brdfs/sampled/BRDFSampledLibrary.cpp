// quil_BRDFSampled, the measured BRDF library.
#include "materials/brdfs/sampled/BRDFSampledPlugin.h"

namespace {

using QUtils::BRDFSampledPlugin;

// Runs when the library is loaded, so parameters() has to work before main code does; only the
// BSDF interface is announced.
UserPluginDesc<BRDFSampledPlugin> brdfSampledDesc(2008061101, "BRDFSampled", BRDFSampledPlugin::parameters(),
                                                  {InterfaceIDs::BSDF});

}  // namespace

QUIL_LIBRARY("BRDFSampled", "Measured BRDF plugin for Quil")
