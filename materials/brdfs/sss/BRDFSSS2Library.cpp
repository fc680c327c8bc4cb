// quil_BRDFSSS2, the subsurface-scattering library. Its descriptors, all in this one list; they
// enumerate from the last one built: BRDFSSS2Complex, then BRDFSSS2.
#include "materials/brdfs/sss/BRDFSSS2.h"
#include "materials/brdfs/sss/BRDFSSS2Complex.h"

namespace {

using QUtils::BRDFSSS2;
using QUtils::BRDFSSS2Complex;

UserPluginDesc<BRDFSSS2> brdfSSS2Desc(2008100201, "BRDFSSS2", BRDFSSS2::parameters(), {InterfaceIDs::BSDF});
UserPluginDesc<BRDFSSS2Complex> brdfSSS2ComplexDesc(2009061901, "BRDFSSS2Complex", BRDFSSS2Complex::parameters(),
                                                    {InterfaceIDs::BSDF});

}  // namespace

QUIL_LIBRARY("BRDFSSS Plug-ins", "BRDFSSS2 and BRDFSSS2Complex plug-ins.")
