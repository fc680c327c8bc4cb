/*
 * Integrates blackbody emission over the visible range and turns the sum into a normalised RGB
 * colour. It relies on xyzToCieRgb having been set up.
 */
#include "textures/maya/colour/Blackbody.h"

#include <cmath>

#include "textures/maya/colour/ColorGlobals.h"

namespace QUtils {

Color blackbodyToRGB(float T) {
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    for (int i = 0; i < CMF_SAMPLES; ++i) {
        // Nanometres to metres: sample 20 is 460 nm, or 4.6e-7.
        const float lambda = (cmfStart + cmfStep * float(i)) * 1e-9f;
        const double l = lambda;
        // 2 pi h c^2, h c and Boltzmann's constant.
        const float E = float(3.7417712843186317e-16 / std::pow(l, 5.0) /
                              (std::exp(1.9864455003959036e-25 / (double(T) * 1.3806504e-23 * l)) - 1.0));
        X += cmfX[i] * E;
        Y += cmfY[i] * E;
        Z += cmfZ[i] * E;
    }
    const Vector rgb = xyzToCieRgb * Vector(X * cmfStep, Y * cmfStep, Z * cmfStep);
    // Dividing by the mean cancels any common factor, cmfStep included, leaving only the ratios.
    const float m = (rgb.x + rgb.y + rgb.z) / 3.0f;
    return Color(rgb.x / m, rgb.y / m, rgb.z / m);
}

}  // namespace QUtils
