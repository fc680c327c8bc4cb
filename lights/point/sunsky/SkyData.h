// The daylight model shared by the sun light and the sky texture, rebuilt at every frame begin
// from a sun description: the Perez sky coefficients (or the CIE skies' normaliser), the sun's
// frame and angular size, its colour from the extraterrestrial spectrum attenuated by the air,
// and the Rayleigh and Mie scattering colours. Render threads only read it.
#pragma once

#include "lights/point/sunsky/SunDescription.h"

namespace QUtils {

class OCLData;
class ShaderSource;

class _SkyData {
public:
    // Rebuilds every field from desc; threads is the number of render threads.
    void init(const SunDescription& desc, int threads);

    // The sky's radiance along dir (lifted above the horizon), with the sun disc weighted for
    // a ray of reflection probability probReflection unless skipSun.
    Color getSkyColor(Vector dir, float probReflection, bool skipSun) const;

    // The density the sun light hands to BRDF sampling for its disc: 1 / (1 - cosSunRadius),
    // unbounded (1e18) for a disc without size.
    float sunDiscDensity() const;

    // OpenCL text of a part of the sky for the target (the table of sky colours for
    // "MaterialDescriptor"); 0 for a part it does not know, reported on standard output.
    int getSource(const char* part, const char* resultName, const char* target, ShaderSource& source,
                  OCLData& data) const;

    float thetaS = 0.0f, thetaS2 = 0.0f, thetaS3 = 0.0f;
    float T = 0.0f, T2 = 0.0f;
    float chi = 0.0f;
    float Yz = 0.0f, xz = 0.0f, yz = 0.0f;
    float perezY[5] = {}, perezX[5] = {}, perezYy[5] = {};
    float cieNorm = 0.0f;
    Color sunRadiance;
    Color sunColor;
    float cosSunRadius = 1.0f;
    Color betaRayleigh, betaMie;
    Transform sunFrame;
    Transform sunFrameInv;
    SunDescription desc;

private:
    void computeScattering();
    void appendColorSource(const char* resultName, ShaderSource& source) const;
    void addSkyTable(OCLData& data) const;
    void computeCieNorm();
};

// The sun's radiance colour for zenith angle thetaS, turbidity T, ozone (cm), sun radius R (km),
// water vapour (cm) and specMode; *sunColor (when given) receives its lighting colour. Black
// below the horizon (thetaS > 1.5692255). A radius past the sun's distance is the largest sun,
// whose disc is the half of the sky; colours past the float range keep their hue at its end.
Color computeSunColor(float thetaS, float T, float ozone, double R, float water, int specMode,
                      Color* sunColor = nullptr);

// c times f (finite), computed in double: for a float f, to the bit c * f in float while no
// component's magnitude passes brightest; past that, c's hue with that magnitude at most.
Color limitBrightness(const Color& c, double f, double brightest);

// The Perez function F(theta, gamma) with coefficients A..E.
float perez(const float c[5], float theta, float gamma);

}  // namespace QUtils
