// The daylight model: the sun description's defaults, spectra, the spectral tables, the sun's
// colour above and below the horizon and the sky's luminance for the three sky models.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "lights/point/sunsky/SkyData.h"
#include "lights/point/sunsky/SpectralTables.h"
#include "lights/point/sunsky/Spectrum.h"

namespace {

using namespace QUtils;

float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

TEST(SunDescription, Defaults) {
    const SunDescription d;
    EXPECT_EQ(d.sunDir, Vector(0.57735026f, 0.57735026f, 0.57735026f));
    EXPECT_EQ(d.upDir, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(d.turbidity, 3.0f);
    EXPECT_EQ(d.sizeMult, 1.0f);
    EXPECT_EQ(d.intensityMult, 1.0f);
    EXPECT_EQ(d.ozone, 0.35f);
    EXPECT_EQ(d.waterVapour, 2.0f);
    EXPECT_EQ(d.shadowBias, 0.0f);
    EXPECT_EQ(d.shadowSubdivs, 8);
    EXPECT_EQ(d.shadowTex, nullptr);
    EXPECT_EQ(d.sunInvisible, 0);
    EXPECT_EQ(d.distance, 100.0f);
    EXPECT_EQ(d.photonRadius, 50.0f);
    EXPECT_EQ(d.position, Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(d.specMode, 0);
    EXPECT_EQ(d.reserved, 1);
    EXPECT_EQ(d.skyModel, 0);
    EXPECT_EQ(d.horizIllum, 25000.0f);
    EXPECT_EQ(d.photometricScale, 1.0f);
    EXPECT_EQ(d.affectDiffuse, 1);
    EXPECT_EQ(d.affectSpecular, 1);
}

TEST(Spectrum, EndsAndInterpolation) {
    const float values[3] = {2.0f, 4.0f, 8.0f};
    const RegularSpectrum s(400.0f, 600.0f, 3, values);
    EXPECT_EQ(s.getValue(400.0f), 2.0f);   // start: the first value
    EXPECT_EQ(s.getValue(600.0f), 0.0f);   // end: nothing
    EXPECT_EQ(s.getValue(399.0f), 0.0f);
    EXPECT_EQ(s.getValue(450.0f), 3.0f);
    EXPECT_EQ(s.getValue(550.0f), 6.0f);
    // The flat spectrum's XYZ is the tables' sums times the 5-nm step.
    const Vector e = equalEnergyXyz();
    EXPECT_NEAR(e.x, 23.28f * 5.0f, 1e-3f);
    EXPECT_NEAR(e.y, 23.33f * 5.0f, 1e-3f);
    EXPECT_NEAR(e.z, 23.32f * 5.0f, 1e-3f);
}

TEST(SpectralTables, SolarSpectrum) {
    double sum = 0.0;
    int peak = 0;
    for (int i = 0; i < SOLAR_ROWS; ++i) {
        sum += solarIrradiance[i];
        if (solarIrradiance[i] > solarIrradiance[peak])
            peak = i;
    }
    EXPECT_NEAR(sum * 20.0, 1366.9, 1e-3);
    auto at = [](int wavenumber) { return solarIrradiance[(wavenumber - 60) / 20]; };
    EXPECT_FLOAT_EQ(at(10000), 0.07345f);
    EXPECT_FLOAT_EQ(at(20000), 0.04768f);
    EXPECT_FLOAT_EQ(at(25000), 0.02647f);
    EXPECT_FLOAT_EQ(at(49960), 3.2935e-5f);
    EXPECT_FLOAT_EQ(solarIrradiance[peak], 0.0745f);
    EXPECT_NEAR(1e7 / (60.0 + 20.0 * peak), 896.0, 5.0);
    EXPECT_FLOAT_EQ(mieK[0], 0.62108f);
    EXPECT_FLOAT_EQ(mieK[40], 0.63905f);
    EXPECT_FLOAT_EQ(mieK[100], 0.65639f);
    EXPECT_FLOAT_EQ(mieK[150], 0.666f);
    EXPECT_FLOAT_EQ(mieK[500], 0.69018f);
    for (int i = 1; i < MIE_ROWS; ++i)
        EXPECT_GE(mieK[i], mieK[i - 1]) << i;
}

TEST(SpectralTables, Lookups) {
    EXPECT_EQ(irregularLookup(gasWavelengths, gasAbsorption, GAS_ROWS, 760.0f), 3.0f);
    EXPECT_FLOAT_EQ(irregularLookup(gasWavelengths, gasAbsorption, GAS_ROWS, 765.0f), 1.605f);
    EXPECT_EQ(irregularLookup(gasWavelengths, gasAbsorption, GAS_ROWS, 771.0f), 0.0f);  // last excluded
    EXPECT_EQ(irregularLookup(gasWavelengths, gasAbsorption, GAS_ROWS, 700.0f), 0.0f);
    EXPECT_FLOAT_EQ(irregularLookup(ozoneWavelengths, ozoneAbsorption, OZONE_ROWS, 302.5f), 7.4f);
    EXPECT_FLOAT_EQ(regularLookup(rayleighRefractivity, RAYLEIGH_ROWS, 300.0f, 10.0f, 305.0f), 3.3857e-7f);
    EXPECT_EQ(regularLookup(rayleighRefractivity, RAYLEIGH_ROWS, 300.0f, 10.0f, 800.0f), 0.0f);
}

SunDescription sunAt(const Vector& dir, int model = 0) {
    SunDescription d;
    d.sunDir = normalize(dir);
    d.skyModel = model;
    return d;
}

TEST(SkyData, SunAtTheZenith) {
    _SkyData sky;
    sky.init(sunAt(Vector(0.0f, 0.0f, 1.0f)), 1);
    EXPECT_EQ(sky.thetaS, 0.0f);
    EXPECT_FLOAT_EQ(sky.chi, (4.0f / 9.0f - 0.025f) * 3.1415927f);
    EXPECT_NEAR(sky.Yz, 29477.31f, 0.05f);
    // The Perez functions are normalised to the zenith values.
    EXPECT_NEAR(mean(sky.getSkyColor(Vector(0.0f, 0.0f, 1.0f), 0.0f, true)), sky.Yz, sky.Yz * 1e-5f);
    // The attenuated spectrum's colour, evaluated from the formulas by an independent script.
    const Color expected(17149.634f, 17316.966f, 14850.444f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sky.sunColor[c] / expected[c], 1.0f, 1e-3f) << c;
    EXPECT_GT(mean(sky.sunRadiance), mean(sky.sunColor) * 1000.0f);
    // R / D = 695000 / 149140000.
    EXPECT_NEAR(sky.cosSunRadius, 0.99998914f, 1e-7f);
}

TEST(SkyData, SunBelowTheHorizonIsBlackButTheSkyIsComputed) {
    _SkyData sky;
    sky.init(sunAt(Vector(1.0f, 0.0f, -0.01f)), 1);
    EXPECT_GT(sky.thetaS, 1.5692255f);
    EXPECT_EQ(sky.sunColor, Color());
    EXPECT_EQ(sky.sunRadiance, Color());
    EXPECT_NE(sky.perezY[0], 0.0f);
    EXPECT_NE(sky.xz, 0.0f);
    EXPECT_GT(mean(sky.getSkyColor(Vector(0.0f, 0.0f, 1.0f), 0.0f, true)), 0.0f);
}

TEST(SkyData, SunWithoutSizeHasNoRadiance) {
    SunDescription d = sunAt(Vector(0.0f, 1.0f, 1.0f));
    d.sizeMult = 0.0f;
    _SkyData sky;
    sky.init(d, 1);
    EXPECT_EQ(sky.cosSunRadius, 1.0f);
    EXPECT_EQ(sky.sunRadiance, Color());
    EXPECT_GT(mean(sky.sunColor), 0.0f);
    EXPECT_EQ(sky.sunDiscDensity(), 1e18f);
}

// Ozone below 0 brightens the light of a low sun: its lighting colour (about 3e34) stops where a
// shading call of the most samples (2^20) of twice that colour still sums finitely,
// FLT_MAX / 2^21; its radiance, past the float range, at the largest float. Both keep the hue.
TEST(SkyData, SunBrightenedPastTheFloatRange) {
    SunDescription d = sunAt(Vector(0.99999857f, 0.0f, 0.0017f));
    d.ozone = -17.8f;
    _SkyData sky;
    sky.init(d, 1);
    Color hue;
    computeSunColor(sky.thetaS, sky.T, d.ozone, 695000.0, d.waterVapour, 0, &hue);
    ASSERT_GT(hue.r, 1e34f);
    ASSERT_GT(hue.r, hue.g);
    EXPECT_EQ(sky.sunColor.r, float(FLT_MAX / 2097152.0));
    EXPECT_EQ(sky.sunRadiance.r, FLT_MAX);
    for (const Color& c : {sky.sunColor, sky.sunRadiance}) {
        EXPECT_NEAR(c.g / c.r, hue.g / hue.r, 1e-6f);
        EXPECT_NEAR(c.b / c.r, hue.b / hue.r, 1e-6f);
    }
    d.intensityMult = 1e6f;
    _SkyData bright;
    bright.init(d, 1);
    EXPECT_EQ(bright.sunColor, sky.sunColor);
    EXPECT_EQ(bright.sunRadiance, sky.sunRadiance);
}

// Y of the sky times the cosine of the zenith angle over the +Z hemisphere, by the midpoint rule.
double horizontalIlluminance(const _SkyData& sky) {
    const int n = 400;
    const double dTheta = 1.5707963267948966 / n, dPhi = 6.283185307179586 / (4 * n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double theta = (i + 0.5) * dTheta;
        for (int j = 0; j < 4 * n; ++j) {
            const double phi = (j + 0.5) * dPhi;
            const Vector dir(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                             float(std::cos(theta)));
            sum += mean(sky.getSkyColor(dir, 0.0f, true)) * std::cos(theta) * std::sin(theta) * dTheta * dPhi;
        }
    }
    return sum;
}

// The CIE skies are normalised so that they light a horizontal plane with horiz_illum (times
// the photometric scale); the coarse sum of the normaliser agrees with a fine one within 1%.
TEST(SkyData, CIESkiesGiveTheirHorizontalIlluminance) {
    for (const int model : {1, 2}) {
        for (const float scale : {1.0f, 2.0f}) {
            SunDescription d = sunAt(Vector(1.0f, 0.5f, 1.0f), model);
            d.photometricScale = scale;
            _SkyData sky;
            sky.init(d, 1);
            EXPECT_NEAR(horizontalIlluminance(sky) / (25000.0 * scale), 1.0, 0.01) << model << " " << scale;
        }
    }
}

TEST(SkyData, OvercastSkyFromZenithToHorizon) {
    _SkyData sky;
    sky.init(sunAt(Vector(1.0f, 0.0f, 1.0f), 2), 1);
    EXPECT_NEAR(mean(sky.getSkyColor(Vector(0.0f, 0.0f, 1.0f), 0.0f, true)), 3.0f * sky.cieNorm, sky.cieNorm * 1e-5f);
    EXPECT_NEAR(mean(sky.getSkyColor(Vector(1.0f, 0.0f, 0.0f), 0.0f, true)), 1.002f * sky.cieNorm,
                sky.cieNorm * 1e-5f);
}

TEST(SkyData, OtherSkyModelsAreBlack) {
    _SkyData sky;
    sky.init(sunAt(Vector(1.0f, 0.0f, 1.0f), 3), 1);
    EXPECT_EQ(sky.getSkyColor(Vector(0.0f, 0.0f, 1.0f), 1e18f, false), Color());
    EXPECT_EQ(sky.cieNorm, 0.0f);
}

TEST(SkyData, BelowTheHorizonTheLiftedDirection) {
    _SkyData sky;
    sky.init(sunAt(Vector(1.0f, 0.0f, 1.0f)), 1);
    const Vector below = normalize(Vector(0.3f, 0.9f, -0.5f));
    const Vector lifted = normalize(below + Vector(0.0f, 0.0f, 1.0f) * (0.001f - below.z));
    EXPECT_EQ(sky.getSkyColor(below, 0.0f, true), sky.getSkyColor(lifted, 0.0f, true));
}

// The sun disc is weighted by the power heuristic of the reflection probability against the
// sun light's own density, never for GI rays, never when invisible.
TEST(SkyData, SunDiscInTheSky) {
    SunDescription d = sunAt(Vector(0.0f, 1.0f, 1.0f));
    _SkyData sky;
    sky.init(d, 1);
    const Vector atSun = d.sunDir;
    const Color sky0 = sky.getSkyColor(atSun, 0.0f, false);
    const float p = 1.0f / (1.0f - sky.cosSunRadius);
    const float k = 1e6f * 1e6f / (p * p + 1e6f * 1e6f);
    const Color seen = sky.getSkyColor(atSun, 1e6f, false);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], sky0[c] + sky.sunRadiance[c] * k, (sky0[c] + sky.sunRadiance[c] * k) * 1e-5f);
    EXPECT_EQ(sky.getSkyColor(atSun, 1e6f, true), sky0);
    d.sunInvisible = 1;
    sky.init(d, 1);
    EXPECT_EQ(sky.getSkyColor(atSun, 1e6f, false), sky0);
}

}  // namespace
