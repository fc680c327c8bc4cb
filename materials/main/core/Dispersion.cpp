/*
 * Turns a wavelength into an IOR and into an RGB weight, the weight by way of wavelengthToXyz,
 * which takes nanometres while the other two take micrometres.
 */
#include "materials/main/core/Dispersion.h"

#include <algorithm>

#include "textures/maya/colour/ColorGlobals.h"

namespace QUtils {

float getDispersionIOR(float lambda, float ior, float abbe) {
    if (abbe == 0.0f) return ior;
    const float b = (ior - 1.0f) / abbe / 1.9103887f;
    // At lambda 0.5892, whose square is 0.34715664, the b terms cancel and the result is ior
    // itself.
    return b / (lambda * lambda) + ior - b / 0.34715664f;
}

Color wavelengthToXyz(float nanometres) {
    const float end = cmfStart + cmfStep * float(CMF_SAMPLES - 1);
    // The end is excluded so that i + 1 stays inside the tables.
    if (!(nanometres >= cmfStart && nanometres < end)) return Color();
    const float t = (nanometres - cmfStart) / cmfStep;
    const int i = int(t);
    if (i < 0 || i > CMF_SAMPLES - 2) return Color();
    const float f = t - float(i);
    return Color((1.0f - f) * cmfX[i] + f * cmfX[i + 1], (1.0f - f) * cmfY[i] + f * cmfY[i + 1],
                 (1.0f - f) * cmfZ[i] + f * cmfZ[i + 1]);
}

Color dispersionWeight(float lambda) {
    const Color xyz = wavelengthToXyz(1000.0f * lambda);
    Color rgb = xyzToRgb(Vector(xyz.r, xyz.g, xyz.b));
    if (rgb.r < 0.0f) {
        // Red is negative here, so both subtractions raise their channel: red -0.2 adds 0.1 to
        // green and to blue.
        rgb.g -= 0.5f * rgb.r;
        rgb.b -= 0.5f * rgb.r;
    }
    return Color(std::max(rgb.r, 0.0f) / 0.46042f, std::max(rgb.g, 0.0f) / 0.411175f,
                 std::max(rgb.b, 0.0f) / 0.412001f);
}

}  // namespace QUtils
