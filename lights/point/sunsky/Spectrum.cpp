/*
 * Interpolates tabulated spectra linearly and sums them against the colour-matching tables to get
 * XYZ, with every lookup giving 0 outside its table.
 */
#include "lights/point/sunsky/Spectrum.h"

#include "lights/point/sunsky/SpectralTables.h"
#include "textures/maya/colour/ColorGlobals.h"

namespace QUtils {

float RegularSpectrum::getValue(float wavelength) const {
    if (wavelength < start || wavelength >= end || count < 2)
        return 0.0f;
    const float x = (wavelength - start) * float(count - 1) / (end - start);
    const int i = int(x);
    // Rounding just below end can push x up to count - 1, where values[i + 1] would lie past the
    // table.
    if (i < 0 || i > count - 2)
        return 0.0f;
    const float f = x - float(i);
    return (1.0f - f) * values[i] + f * values[i + 1];
}

Vector spectrumToXyz(const Spectrum& s) {
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    for (int i = 0; i < CMF_SAMPLES; ++i) {
        const float v = s.getValue(cmfStart + cmfStep * float(i));
        X += cmfX[i] * v;
        Y += cmfY[i] * v;
        Z += cmfZ[i] * v;
    }
    return Vector(X, Y, Z) * cmfStep;
}

Vector equalEnergyXyz() {
    // Two equal values suffice: at 360 nm x is 0.36, and 0.64 + 0.36 gives 1.
    static const float flat[2] = {1.0f, 1.0f};
    return spectrumToXyz(RegularSpectrum(0.0f, 1000.0f, 2, flat));
}

float irregularLookup(const float* wavelengths, const float* values, int rows, float lambda) {
    if (!(lambda >= wavelengths[0]) || lambda >= wavelengths[rows - 1])
        return 0.0f;
    int i = 0;
    // Stopping at rows - 2 keeps i + 1 in the table; the interval found has wavelengths[i + 1]
    // above lambda, so the divisor is not zero.
    while (i < rows - 2 && lambda >= wavelengths[i + 1])
        ++i;
    const float f = (lambda - wavelengths[i]) / (wavelengths[i + 1] - wavelengths[i]);
    return (1.0f - f) * values[i] + f * values[i + 1];
}

float regularLookup(const float* values, int rows, float start, float step, float lambda) {
    const float x = (lambda - start) / step;
    if (!(x >= 0.0f) || x >= float(rows - 1))
        return 0.0f;
    const int i = int(x);
    const float f = x - float(i);
    return (1.0f - f) * values[i] + f * values[i + 1];
}

}  // namespace QUtils
