// quil_BRDFSSS2, the subsurface-scattering library. Its descriptors, all in this one list.
#include "materials/brdfs/sss/BRDFSSS2.h"

namespace {

using QUtils::BRDFSSS2;

UserPluginDesc<BRDFSSS2> brdfSSS2Desc(2008100201, "BRDFSSS2", BRDFSSS2::parameters(), {InterfaceIDs::BSDF});

}  // namespace

QUIL_LIBRARY("BRDFSSS Plug-ins", "BRDFSSS2 and BRDFSSS2Complex plug-ins.")
