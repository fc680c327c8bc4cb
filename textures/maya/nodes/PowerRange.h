// Where the powers of the Maya power and gamma nodes lie when base and exponent vary over ranges.
#pragma once

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace mayanodes {

// The gamma node's correction: c to the power 1 / g; a gamma too small to invert gives 0.
inline float gammaCorrected(float c, float g) { return g < 1e-6f ? 0.0f : mirroredPower(c, 1.0f / g); }

// The extent of mirroredPower (a, e) over a in [aLo, aHi] and e in [eLo, eHi] (the ends in
// either order). The corners do not bound it where the base is negative or crosses 0: a negative
// base takes +|a|^n at even whole exponents and -|a|^e elsewhere, and powers of bases near 0
// reach 0 or grow without bound inside the range.
Extent powerExtent(float aLo, float aHi, float eLo, float eHi);

// The extent of gammaCorrected (c, g) over c in [cLo, cHi] and g in [gLo, gHi].
Extent gammaExtent(float cLo, float cHi, float gLo, float gHi);

}  // namespace mayanodes
