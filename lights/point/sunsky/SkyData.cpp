/*
 * Computes the colour of the sun and of the sky in a given direction. init must run first: it
 * fills the shared fields with the sun's frame and angles, the Perez coefficients for the
 * turbidity, the sun's colours from computeSunColor and the normaliser of the CIE skies.
 * getSkyColor then reads those fields without changing them, picks a formula by skyModel, converts
 * the result to RGB and adds the weighted sun disc.
 */
#include "lights/point/sunsky/SkyData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "framework/plugin/SampleCount.h"
#include "lights/point/sunsky/SpectralTables.h"
#include "lights/point/sunsky/Spectrum.h"
#include "textures/maya/colour/ColorGlobals.h"

namespace QUtils {

namespace {

constexpr float PI_F = 3.14159265f;
constexpr double SUN_DISTANCE_KM = 149140000.0;
constexpr double SUN_RADIUS_KM = 695000.0;
constexpr int SUN_WAVELENGTHS = 114;  // 350 .. 802 nm every 4 nm
// The brightest the sun's lighting colour gets: a shading call sums up to maxCallSamples samples
// of twice that colour. Only an air that brightens the light (turbidity or ozone below 0) comes
// near it.
constexpr double SUN_LIGHT_BRIGHTEST = FLT_MAX / (2.0 * maxCallSamples);

Vector unitOr(const Vector& v) {
    const float len = v.length();
    return len > 1e-12f ? v / len : v;
}

double dotD(const Vector& a, const Vector& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// The sine of the angular radius of a sun of radius R (km). A sun whose radius reaches its
// distance is seen from its own surface: its disc is the half of the sky around its direction,
// 90 degrees across from its centre, and a larger sun is that same sun.
double sunAngularSine(double R) { return std::fmin(std::fabs(R) / SUN_DISTANCE_KM, 1.0); }

// Solid angle of the sun disc of radius R (km), over pi.
double discSolidAngle(double R) {
    // s is at most 1, so the root stays real. R = 695000 gives s of about 0.00466 and a result of
    // about 3.4e-5.
    const double s = sunAngularSine(R);
    return double(PI_F) * (1.0 - std::sqrt(1.0 - s * s));
}

bool isFinite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

// The hue rgb at brightness f, for a brightness past the float range (an air that brightens the
// light: turbidity or ozone below 0): that hue at the float range's end.
Color endOfRange(const Color& rgb, double f) {
    // f can be infinite here; capping it at 1e300 keeps a zero component at zero, since 0 times
    // infinity would be NaN.
    return isFinite(rgb) ? limitBrightness(rgb, std::fmin(f, 1e300), FLT_MAX) : Color();
}

// The solar table binned into the 4-nm bins from 350 to 806 nm.
void binSolarSpectrum(int specMode, float bins[SUN_WAVELENGTHS]) {
    for (int i = 0; i < SUN_WAVELENGTHS; ++i)
        bins[i] = 0.0f;
    for (int row = 0; row < SOLAR_ROWS; ++row) {
        // Rows are evenly spaced in wave number, so several can fall into one bin and add up. A
        // wave number of 20060 gives 498.5 nm and bin 37; rows outside the range are skipped
        // below.
        const float lambda = 1e7f / float(60 + 20 * row);
        const int bin = int(std::floor((lambda - 350.0f) * 114.0f / 456.0f));
        if (bin < 0 || bin >= SUN_WAVELENGTHS)
            continue;
        const float value = solarIrradiance[row] / 0.05f;
        bins[bin] += specMode ? value * 114.0f : value * 114.0f / 456.0f;
    }
}

float binnedSolar(const float bins[SUN_WAVELENGTHS], float lambda) {
    if (lambda < 350.0f || lambda > 806.0f)
        return 0.0f;
    // Maps 350 to 806 onto 0 to 113, so i + 1 stays inside the array for i up to 112.
    const float x = (lambda - 350.0f) * 113.0f / 456.0f;
    const int i = int(std::floor(x));
    if (i < 0 || i > 112)
        return 0.0f;
    const float f = x - float(i);
    return (1.0f - f) * bins[i] + f * bins[i + 1];
}

// A scattering spectrum as a colour whose components average its luminance Y.
Color scatteringColor(const float values[101]) {
    const Vector xyz = spectrumToXyz(RegularSpectrum(300.0f, 800.0f, 101, values));
    if (!(xyz.y > 0.0f))
        return Color();
    const Color rgb = xyzToRgb(Vector(xyz.x / xyz.y, 1.0f, xyz.z / xyz.y));
    const float m = mean(rgb);
    return m != 0.0f ? rgb * (xyz.y / m) : Color();
}

}  // namespace

// Divides by cos(theta), so theta must stay short of the horizon; getSkyColor ensures this by
// keeping the cosine at 0.001 or more.
float perez(const float c[5], float theta, float gamma) {
    const float cg = std::cos(gamma);
    return (1.0f + c[0] * std::exp(c[1] / std::cos(theta))) * (1.0f + c[2] * std::exp(c[3] * gamma) + c[4] * cg * cg);
}

// Multiplies the solar spectrum by five transmittances along the air path, integrates it to XYZ
// and converts it to a colour. *sunColor is cleared first, so each early return before the colour
// is ready leaves it black.
Color computeSunColor(float thetaS, float T, float ozone, double R, float water, int specMode, Color* sunColor) {
    if (sunColor)
        *sunColor = Color();
    if (thetaS > 1.5692255f)
        return Color();
    float bins[SUN_WAVELENGTHS];
    binSolarSpectrum(specMode, bins);
    const float beta = 0.046083658933639526f * T - 0.04586026072502136f;
    // The relative air mass: about 1 with the sun overhead and about 35 at the cutoff above. That
    // cutoff, near 89.91 degrees, also keeps the base of pow positive.
    const float m = 1.0f / (std::cos(thetaS) + 0.15f * std::pow(93.885f - thetaS * 180.0f / PI_F, -1.253f));
    float s[SUN_WAVELENGTHS];
    for (int i = 0; i < SUN_WAVELENGTHS; ++i) {
        const float lambda = 350.0f + 4.0f * float(i);
        const float lu = lambda / 1000.0f;
        const float ko = irregularLookup(ozoneWavelengths, ozoneAbsorption, OZONE_ROWS, lambda);
        const float kg = irregularLookup(gasWavelengths, gasAbsorption, GAS_ROWS, lambda);
        const float kwa = irregularLookup(waterWavelengths, waterAbsorption, WATER_ROWS, lambda);
        const float tauR = std::exp(-0.008735f * m * std::pow(lu, -4.08f));
        const float tauA = std::exp(-beta * m * std::pow(lu, -1.3f));
        const float tauO = std::exp(-ko * ozone * m);
        const float tauG = std::exp(-1.41f * kg * m / std::pow(1.0f + 118.93f * kg * m, 0.45f));
        const float tauWA = std::exp(-0.2385f * kwa * water * m / std::pow(1.0f + 20.07f * kwa * water * m, 0.45f));
        s[i] = tauR * tauA * tauO * tauG * tauWA * binnedSolar(bins, lambda);
    }
    Vector xyz = spectrumToXyz(RegularSpectrum(350.0f, 806.0f, SUN_WAVELENGTHS, s));
    const double omega = discSolidAngle(R);
    Color colour, rgb;
    if (specMode == 0) {
        // A spectrum without luminance has no chromaticity: black.
        if (!(xyz.y > 0.0f))
            return Color();
        rgb = xyzToRgb(Vector(xyz.x / xyz.y, 1.0f, xyz.z / xyz.y));
        for (int k = 0; k < 3; ++k)
            rgb[k] = std::fmax(rgb[k], 0.0f);
        // Averaged after the negative components are cut, so the mean of colour is 683 * Y / (2 *
        // pi) whatever was cut.
        const float avg = mean(rgb);
        if (!(avg > 0.0f))
            return Color();
        colour = rgb * (683.0f * xyz.y / avg) / (2.0f * PI_F);
        if (!isFinite(colour))
            colour = endOfRange(rgb, 683.0 * xyz.y / avg / (2.0 * PI_F));
    } else {
        xyz = xyz / 5.0f / (equalEnergyXyz().y / 5.0f);
        rgb = xyzToRgb(xyz);
        colour = rgb / PI_F;
        if (!isFinite(colour))  // a spectrum past the float range: no hue to tell
            rgb = colour = Color();
    }
    if (sunColor)
        *sunColor = colour;
    // A sun without size still has a lighting colour, already stored above, but no disc to divide
    // by.
    if (omega < 1e-12)
        return Color();
    const Color& lit = specMode == 0 ? colour : rgb;
    const Color radiance = lit / float(omega);
    return isFinite(radiance) ? radiance : limitBrightness(lit, 1.0 / omega, FLT_MAX);
}

Color limitBrightness(const Color& c, double f, double brightest) {
    const double peak = std::fmax(std::fabs(c.r), std::fmax(std::fabs(c.g), std::fabs(c.b)));
    // One factor for all three components keeps the hue: c = (2, 1, 0), f = 10 and brightest = 10
    // give peak 2, k = 5 and (10, 5, 0). A black c never passes the limit, so peak is not zero in
    // the division.
    const double k = peak * std::fabs(f) > brightest ? std::copysign(brightest / peak, f) : f;
    return Color(float(c.r * k), float(c.g * k), float(c.b * k));
}

void _SkyData::init(const SunDescription& d, int threads) {
    (void)threads;  // the sun light's sampler pools are sized by its owner
    desc = d;
    // The sun's frame: U, V across the sun direction W, at the sun's position.
    const Vector W = desc.sunDir;
    Vector U = cross(W, Vector(0.643782f, 0.98432f, 0.324632f));
    if (U.lengthSqr() < 1e-12f)
        U = cross(W, Vector(0.432902f, 0.43223f, 0.908953f));
    U = normalize(U);
    const Vector V = normalize(cross(W, U));
    sunFrame = Transform(Matrix(U, V, W), desc.position);
    sunFrameInv = inverse(sunFrame);

    const double c = dotD(desc.sunDir, desc.upDir);
    // Rounding can push the cosine of unit vectors slightly past 1, where acos returns NaN.
    thetaS = float(std::acos(c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c)));
    thetaS2 = thetaS * thetaS;
    thetaS3 = thetaS2 * thetaS;
    T = desc.turbidity;
    T2 = T * T;
    chi = (0.44444445f - T / 120.0f) * (PI_F - 2.0f * thetaS);
    // With T = 2.5 and the sun at the zenith, chi is about 1.331 and the bracket about 22.9, so Yz
    // is about 22,900 in mode 0 and 2,290 otherwise.
    Yz = ((4.0453f * T - 4.971f) * std::tan(chi) + 2.4192f - 0.2155f * T) * (desc.specMode ? 100.0f : 1000.0f);
    xz = 0.06052f * thetaS + 0.25885f - 0.21196f * thetaS2 + 0.11693f * thetaS3 +
         T * (0.00394f - 0.03202f * thetaS + 0.06377f * thetaS2 - 0.02902f * thetaS3) +
         T2 * (0.00208f * thetaS - 0.00374f * thetaS2 + 0.00165f * thetaS3);
    yz = T2 * (0.00316f * thetaS - 0.0061f * thetaS2 + 0.00275f * thetaS3) + 0.06669f * thetaS + 0.26688f -
         0.26756f * thetaS2 + 0.15346f * thetaS3 +
         T * (0.00515f - 0.04153f * thetaS + 0.0897f * thetaS2 - 0.04214f * thetaS3);
    if (desc.skyModel == 0) {
        const float y[5] = {0.17872f * T - 1.46303f, -0.3554f * T + 0.42749f, -0.02266f * T + 5.32505f,
                            0.12064f * T - 2.57705f, -0.06696f * T + 0.37027f};
        std::copy(y, y + 5, perezY);
    } else if (desc.skyModel == 1) {
        // getSkyColor spells out the model 1 luminance with its own numbers, so a change here does
        // not reach the CPU sky.
        const float y[5] = {-1.0f, -0.32f, 10.989011f, -3.0f, 0.49450547f};
        std::copy(y, y + 5, perezY);
    }
    const float x[5] = {-0.01925f * T - 0.25922f, -0.06651f * T + 0.00081f, -0.00041f * T + 0.21247f,
                        -0.06409f * T - 0.89887f, -0.00325f * T + 0.04517f};
    const float yy[5] = {-0.01669f * T - 0.26078f, -0.09495f * T + 0.00921f, -0.00792f * T + 0.21023f,
                         -0.04405f * T - 1.65369f, -0.01092f * T + 0.05291f};
    std::copy(x, x + 5, perezX);
    std::copy(yy, yy + 5, perezYy);

    const double R = double(desc.sizeMult) * SUN_RADIUS_KM;
    const double ratio = sunAngularSine(R);
    cosSunRadius = float(std::sqrt(1.0 - ratio * ratio));
    sunRadiance = computeSunColor(thetaS, T, desc.ozone, R, desc.waterVapour, desc.specMode, &sunColor);
    const float scale = desc.intensityMult * desc.photometricScale;
    // The sun's colours are scaled once, here; getSkyColor adds sunRadiance after scaling the sky,
    // so the factor is not applied twice.
    sunRadiance = limitBrightness(sunRadiance, scale, FLT_MAX);
    sunColor = limitBrightness(sunColor, scale, SUN_LIGHT_BRIGHTEST);
    computeScattering();
    // Reset because the object is reused between frames: a model without a normaliser must not
    // keep an earlier one.
    cieNorm = 0.0f;
    if (desc.skyModel == 1 || desc.skyModel == 2)
        computeCieNorm();
}

void _SkyData::computeScattering() {
    float rayleigh[101], mie[101];
    const float c = float((0.06544204545455 * T - 0.06509886363636) * 1e-15);
    for (int i = 0; i < 101; ++i) {
        const float lambda = 300.0f + 5.0f * float(i);
        const float lm = lambda * 1e-9f;
        const float lm2 = lm * lm;
        const float r = regularLookup(rayleighRefractivity, RAYLEIGH_ROWS, 300.0f, 10.0f, lambda);
        // Falls with the fourth power of the wavelength: for equal table values, 400 nm scatters
        // 16 times as much as 800 nm.
        rayleigh[i] = r * 262.93323f / (3.0f * 2.545e25f * lm2 * lm2);
        const float k = 6.2831855f / lm;
        mie[i] = c * 0.013634512495994568f * k * k * regularLookup(mieK, MIE_ROWS, 300.0f, 1.0f, lambda);
    }
    betaRayleigh = scatteringColor(rayleigh);
    betaMie = scatteringColor(mie);
}

void _SkyData::computeCieNorm() {
    // The relative luminance over the +Z hemisphere (elevation theta, azimuth phi), weighted by
    // the height of the direction and the solid angle.
    double S = 0.0;
    const Vector& s = desc.sunDir;
    for (int i = 0; i < 50; ++i) {
        // The offset keeps c above zero, so -0.32f / c below stays finite. Theta is an elevation,
        // hence c is the height of the direction and sn its horizontal length.
        const float theta = 0.031415928f * float(i) + 1e-6f;
        const float c = std::sin(theta), sn = std::cos(theta);
        for (int j = 0; j < 200; ++j) {
            const float phi = 0.031415928f * float(j);
            float f;
            if (desc.skyModel == 1) {
                const float cg = 0.99999f * (sn * std::cos(phi) * s.x + sn * std::sin(phi) * s.y + c * s.z);
                const float g = std::acos(cg);
                f = (1.0f + 10.98f * std::exp(-3.0f * g) + 0.4945f * cg * cg) * (1.0f - std::exp(-0.32f / c)) * c * sn;
            } else {
                f = c * sn * (1.0f + 2.0f * c);
            }
            S += f;
        }
    }
    // 0.0009869605 is the cell area, 0.0314159 squared. For model 2 the sum times this area is
    // about 7.33, so a horizIllum of 10,000 gives about 1,360.
    cieNorm = float(double(desc.horizIllum) / (S * 0.0009869605));
}

float _SkyData::sunDiscDensity() const {
    return cosSunRadius < 0.999999f ? 1.0f / (1.0f - cosSunRadius) : 1e18f;
}

Color _SkyData::getSkyColor(Vector dir, float probReflection, bool skipSun) const {
    const Vector& up = desc.upDir;
    double c = dotD(up, dir);
    if (c < 0.001) {
        // Raises the direction just above the horizon and normalises it. The direction exactly
        // opposite up ends as up itself: 1.001 times up is added, and what is left is 0.001 times
        // up.
        dir = unitOr(dir + up * float(0.001 - c));
        c = dotD(up, dir);
    }
    const float cosTheta = c > 1.0 ? 1.0f : std::fmax(float(c), 0.001f);
    const float theta = std::acos(cosTheta);
    float cosGamma = dot(desc.sunDir, dir), gamma;
    if (cosGamma <= -1.0f) {
        gamma = PI_F;
        cosGamma = -1.0f;
    } else if (cosGamma >= 1.0f) {
        gamma = 0.0f;
        cosGamma = 1.0f;
    } else {
        gamma = std::acos(cosGamma);
    }
    float x, y, Y;
    switch (desc.skyModel) {
        case 0:
            // Dividing by the zenith value, where theta is 0 and gamma is thetaS, makes the result
            // equal xz when looking straight up.
            x = xz * perez(perezX, theta, gamma) / perez(perezX, 0.0f, thetaS);
            y = yz * perez(perezYy, theta, gamma) / perez(perezYy, 0.0f, thetaS);
            Y = Yz * perez(perezY, theta, gamma) / perez(perezY, 0.0f, thetaS);
            break;
        case 1:
            x = xz * perez(perezX, theta, gamma) / perez(perezX, 0.0f, thetaS);
            y = yz * perez(perezYy, theta, gamma) / perez(perezYy, 0.0f, thetaS);
            Y = cieNorm * (1.0f - std::exp(-0.32f / cosTheta)) *
                (1.0f + 10.98f * std::exp(-3.0f * gamma) + 0.4945f * cosGamma * cosGamma);
            break;
        case 2:
            x = 0.31f;
            y = 0.33f;
            Y = cieNorm * (1.0f + 2.0f * cosTheta);
            break;
        default:
            // Returns before the sun is added, so an unknown model is black even toward the sun.
            return Color();
    }
    Color colour;
    if (desc.specMode == 0) {
        const Color rgb = xyzToRgb(Vector(x / y, 1.0f, (1.0f - x - y) / y));
        const float m = mean(rgb);
        colour = m < 1e-6f ? Color() : rgb / m * Y;
    } else {
        const Vector xyz = Vector(x * Y / y, Y, (1.0f - x - y) * Y / y) / (equalEnergyXyz().y / 5.0f);
        colour = xyzToRgb(xyz);
    }
    // Models 1 and 2 leave out intensityMult, since horizIllum already sets their level through
    // cieNorm.
    colour *= desc.skyModel == 0 ? desc.intensityMult * desc.photometricScale : desc.photometricScale;
    if (!desc.sunInvisible && !skipSun) {
        const float probLight = sunDiscDensity();
        // Power-heuristic weight between reflected rays and light sampling: equal densities give
        // 0.5. A sun of sizeMult 1 has a density of about 92,100, so probReflection = 1 adds
        // almost nothing and 1e18 almost the whole disc.
        const float k = probReflection < 1e-12f
                            ? 0.0f
                            : probReflection * probReflection / (probLight * probLight + probReflection * probReflection);
        if (k > 0.0f && dot(desc.sunDir, dir) > cosSunRadius)
            colour += sunRadiance * k;
    }
    // Where the Perez functions overflow, the brightest float stands for their unbounded limit.
    for (int k = 0; k < 3; ++k)
        colour[k] = std::fmin(std::fmax(colour[k], 0.0f), FLT_MAX);
    // fmax returns its other operand for a NaN, so such a component leaves as 0.
    return colour;
}

}  // namespace QUtils
