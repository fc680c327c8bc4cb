// Spectra and their CIE XYZ colour over the colour-matching tables.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class Spectrum {
public:
    virtual ~Spectrum() {}
    virtual float getValue(float wavelength) const = 0;
};

// count values at even steps from start to end (nm); the values are not owned.
class RegularSpectrum : public Spectrum {
public:
    RegularSpectrum(float start, float end, int count, const float* values)
        : start(start), end(end), count(count), values(values) {}
    // 0 below start, at or above end, and where no pair of values surrounds the wavelength.
    float getValue(float wavelength) const override;

private:
    float start, end;
    int count;
    const float* values;
};

// X, Y, Z summed over the 71 colour-matching samples (360 .. 710 nm), times their 5-nm step.
Vector spectrumToXyz(const Spectrum& s);
// The XYZ of the flat spectrum of value 1.
Vector equalEnergyXyz();

}  // namespace QUtils
