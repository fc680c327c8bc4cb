// Dispersion colours: the IOR of a wavelength from the Abbe number, the CIE colour of a
// wavelength, and the white-balanced RGB weight of a wavelength that dispersive refraction
// multiplies a traced colour by. The colour-matching tables and the XYZ-to-RGB matrix are
// quil_maya_colour's (ColorGlobals.h).
#pragma once

#include "qutils/Types.h"

namespace QUtils {

// The shortest wavelength and the span (micrometres) that dispersion samples a new one from.
constexpr float dispersionWavelengthStart = 0.385f;
constexpr float dispersionWavelengthSpan = 0.325f;

// Cauchy's formula fitted to the Abbe number abbe (F, C and d lines): with
// B = (ior - 1) / abbe / 1.9103887, B / lambda^2 + ior - B / 0.34715664 (lambda in micrometres).
// An Abbe number of 0 (no fit) gives ior.
float getDispersionIOR(float lambda, float ior, float abbe);

// The CIE 1931 colour (X, Y, Z) of a wavelength in nanometres, interpolated linearly in the
// 5 nm colour-matching tables; black outside [360, 710).
Color wavelengthToXyz(float nanometres);

// The RGB weight of a wavelength in micrometres: xyzToRgb of its XYZ colour; a negative red is
// taken half from green and half from blue; each channel clamped at 0 and divided by
// (0.46042, 0.411175, 0.412001), so that the weights of the sampled span average to about white.
Color dispersionWeight(float lambda);

}  // namespace QUtils
