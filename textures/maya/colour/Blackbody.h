#pragma once

#include "qutils/Types.h"

namespace QUtils {

// The colour of a blackbody at temperature T (kelvin): Planck's law summed against the
// colour-matching tables, converted to CIE RGB and scaled so that its components average 1.
Color blackbodyToRGB(float T);

}  // namespace QUtils
