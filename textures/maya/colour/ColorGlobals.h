// The colour-space globals: the colour-matching tables, the RGB/XYZ matrices and an identity
// transform, set up by a static initialiser when a library that links them loads.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

constexpr int CMF_SAMPLES = 71;
// x-bar, y-bar, z-bar at cmfStart + cmfStep * i nm.
extern const float cmfX[CMF_SAMPLES];
extern const float cmfY[CMF_SAMPLES];
extern const float cmfZ[CMF_SAMPLES];
extern const float cmfStart;
extern const float cmfStep;

// Colour-space matrices (columns as Matrix keeps them); component k of a converted colour is
// row k times the input.
extern Matrix cieRgbToXyz, xyzToCieRgb, srgbToXyz, xyzToSrgb;
// Inverse of the Gram matrix of the three colour-matching tables over their samples.
extern Matrix cmfGramInverse;
extern Transform identityTransform;

// The identity transform, then the matrices. Run at load; running them again changes nothing.
void initColorGlobals();
// The two matrix pairs (the third rows of the inverses from the forward matrices' cofactors),
// then the Gram inverse.
void initColorSpaceMatrices();

// XYZ to (CIE) RGB with xyzToCieRgb.
Color xyzToRgb(const Vector& xyz);

}  // namespace QUtils
