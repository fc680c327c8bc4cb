// The spectral data of the sun and sky model (SpectralTables.cpp) and the lookups the model
// makes in it.
#pragma once

namespace QUtils {

constexpr int SOLAR_ROWS = 2496;    // wavenumbers 60 .. 49960 cm^-1, step 20
constexpr int OZONE_ROWS = 64;
constexpr int GAS_ROWS = 4;
constexpr int WATER_ROWS = 13;
constexpr int RAYLEIGH_ROWS = 51;   // 300 .. 800 nm, step 10
constexpr int MIE_ROWS = 501;       // 300 .. 800 nm, step 1

extern const float solarIrradiance[SOLAR_ROWS];
extern const float ozoneWavelengths[OZONE_ROWS];
extern const float ozoneAbsorption[OZONE_ROWS];
extern const float gasWavelengths[GAS_ROWS];
extern const float gasAbsorption[GAS_ROWS];
extern const float waterWavelengths[WATER_ROWS];
extern const float waterAbsorption[WATER_ROWS];
extern const float rayleighRefractivity[RAYLEIGH_ROWS];
extern const float mieK[MIE_ROWS];

// Linear interpolation in an irregular table; 0 outside [first, last) of its wavelengths.
float irregularLookup(const float* wavelengths, const float* values, int rows, float lambda);
// Linear interpolation in a table of rows at start, start + step, ...; 0 below start and from
// the last row's wavelength on.
float regularLookup(const float* values, int rows, float start, float step, float lambda);

}  // namespace QUtils
