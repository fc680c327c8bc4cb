// The ramp sampler's set-up at a hit and its evaluation of one light sample.
#include "materials/brdfs/ramp/MayaRampBRDF.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialServices.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

// When all three transparency components reach this value, the surface counts as fully clear and
// eval skips its diffuse term.
constexpr float opaqueBelow = 0.999999f;

float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

bool anyBelow(const Color& c, float limit) { return c.r < limit || c.g < limit || c.b < limit; }

// The input of a ramp by its selector with a light at hand: cosLight is N . L in [-1, 1],
// facing N . V, highlight the highlight cosine (what the specular ramps are indexed by; 0 for
// the colour ramp). Not limited above.
float inputWithLight(int selector, float cosLight, float facing, const Color& light, float highlight) {
    // Light angle: acos needs its argument in [-1, 1], which eval ensures. The factor 1.1
    // stretches the range, so the ramp's end is reached before the light stands on the normal:
    // cosLight 1 gives 1.1, 0 gives 0.55 and -1 gives 0. Callers cut the excess with limitAbove.
    switch (selector) {
        case RAMP_LIGHT_ANGLE: return (1.0f - std::acos(cosLight) / 3.14159265f) * 1.1f;
        case RAMP_FACING_ANGLE: return std::max(0.0f, facing);
        case RAMP_BRIGHTNESS:
        case RAMP_NORMALIZED_BRIGHTNESS: {
            // A nearly black light reads the start of the ramp. Without this, the normalized case
            // would still return the full cosine for a tiny light.
            if (light.r < 1e-12f && light.g < 1e-12f && light.b < 1e-12f) return 0.0f;
            const float m = mean(light);
            // With a mean light of 4 and cosLight 0.5, b is 2: brightness returns 2, while
            // normalized brightness divides the mean out again and returns 0.5.
            const float b = std::max(0.0f, std::max(0.0f, cosLight) * m);
            if (selector == RAMP_BRIGHTNESS) return b;
            return m > 0.0f ? b / m : 0.0f;
        }
        case RAMP_HIGHLIGHT: return highlight;
        default: return 0.0f;
    }
}

float limitAbove(float x) { return x > 1.0f ? 1.0f : x; }

}  // namespace

float MayaRampBRDF::eccentricityToExponent(float e) {
    // At -1 the factor specularExponent + 1 in specularTerm becomes 0, so the highlight vanishes,
    // and the division by a power of 0 at e = 1 is avoided. Otherwise e = 0 gives 0 and e = 0.5
    // gives about 10.3.
    if (e > 0.9999f) return -1.0f;
    return 1.0f / std::pow(1.0f - e, 3.5f) - 1.0f;
}

QuilVolume* MayaRampBRDF::getVolume(const QuilContext&) { return volume; }

// Ramps are kept by pointer, so the set must outlive the element's use, while hit values are
// copied. Elements are reused, so a field that depends on the hit has to be written here or it
// keeps the value of an earlier hit.
void MayaRampBRDF::fill(QuilContext& sc, const MayaRampSet& ramps, const MayaRampHitValues& values) {
    backSide = sc.backSide;
    const Vector normal = sc.bumpedNormal;
    if (backSide) sc.bumpedNormal = -normal;
    if (!ramps.transparency.empty()) {
        const float x = rampInputWithoutLight(sc, ramps.transparency.input);
        transparency = clampColor(evalColor(ramps.transparency, sc, x).color, 0.0f, 1.0f);
    } else {
        transparency = Color();
    }
    // Restored before anything else runs: the frame below applies its own flip to the saved copy,
    // and eval and traceForward read the context's normal directly.
    sc.bumpedNormal = normal;
    // One component below the limit is enough: (1, 1, 0.5) still has an opaque part.
    opaquePart = anyBelow(transparency, opaqueBelow) ? 1 : 0;

    colorRamp = &ramps.color;
    diffuseFactor = values.diffuseFactor;
    specularRamp = &ramps.specular;
    rollOffRamp = &ramps.rollOff;
    specularExponent = eccentricityToExponent(values.eccentricity);
    specularity = values.specularity;
    incandescenceRamp = &ramps.incandescence;
    environmentRamp = &ramps.environment;
    reflectivityRamp = &ramps.reflectivity;
    refractions = values.refractions;
    refractionDepthLimit = values.refractionLimit;
    ior = values.ior;
    volume = values.volume;

    // After the inversion, multiplying by a world vector gives its components along the frame's
    // axes, so local.z in specularTerm is measured along the normal of the side that was hit.
    worldToTangent = frameFromNormal(backSide ? -normal : normal);
    invertMatrix(worldToTangent);
    reflectionDepthLimit = values.reflectionLimit;
    ambient = values.ambient;
    brightnessInput = (ramps.color.input == RAMP_BRIGHTNESS || ramps.color.input == RAMP_NORMALIZED_BRIGHTNESS) ? 1 : 0;
    // Has to start at 0 because diffuseTerm adds to it for light after light.
    brightness = 0.0f;
}

Color MayaRampBRDF::diffuseTerm(QuilContext& sc, float cosLight, float facing, const Color& light) {
    const int selector = colorRamp->input;
    // A brightness-indexed ramp depends on the sum of the lights, so no colour can be given per
    // light. The inputs are added up and traceForward reads the ramp once with the total, which
    // means the lights must be evaluated before it.
    if (brightnessInput) {
        brightness += inputWithLight(selector, cosLight, facing, light, 0.0f);
        return Color();
    }
    if (colorRamp->empty()) return Color();
    Color c = evalColor(*colorRamp, sc, limitAbove(inputWithLight(selector, cosLight, facing, light, 0.0f))).color;
    if (selector != RAMP_BRIGHTNESS && selector != RAMP_NORMALIZED_BRIGHTNESS)
        c *= std::min(1.0f, std::max(0.0f, cosLight)) * mean(light);
    return c * alphaOfTransparency(transparency) * diffuseFactor * light;
}

Color MayaRampBRDF::specularTerm(QuilContext& sc, const Vector& dir, float cosLight, float facing,
                                 const Color& light, float probLight) const {
    const Vector& d = sc.rayDir;
    // The ray direction points at the surface, so subtracting it adds the direction back to the
    // viewer.
    const Vector halfway = dir - d;
    const Vector local = worldToTangent * halfway;
    const float len = local.length();
    const float c = len > 1e-12f ? local.z / len : local.z;
    // Written as a negation so that NaN is rejected too. A halfway vector of almost no length also
    // ends here, since its undivided z is tiny.
    if (!(c > 1e-6f)) return Color();
    const float cPrime = std::min(1.0f, c);
    const float twiceVH = float(-2.0 * preciseDot(d, normalize(halfway)));
    if (!(twiceVH > 1e-6f)) return Color();
    // Blinn lobe scaled by (exponent + 1) / 2 over twice V . H. With exponent 10.3, c = 1 and the
    // light in the view direction, twiceVH is 2 and s is about 2.8.
    float s = std::pow(cPrime, specularExponent) * 0.5f * (specularExponent + 1.0f) / twiceVH;
    s *= lightSampleWeight(probLight, s);

    Color highlight;
    if (!specularRamp->empty()) {
        const float x = inputWithLight(specularRamp->input, cosLight, facing, light, cPrime);
        highlight = evalColor(*specularRamp, sc, limitAbove(x)).color * light;
    }
    // An empty roll-off ramp leaves 0 and so removes the highlight, just as an empty specular ramp
    // does.
    float rollOff = 0.0f;
    if (!rollOffRamp->empty())
        rollOff = evalFloat(*rollOffRamp, sc, limitAbove(inputWithLight(rollOffRamp->input, cosLight, facing, light, cPrime)));
    return highlight * (specularity * s * rollOff);
}

// Key textures take the context as the renderer hands it to every texture; evaluating them is
// the only use this makes of it beyond reading.
Color MayaRampBRDF::eval(const QuilContext& constContext, const Vector& dir, Color& light, Color& origLight,
                         float probLight, int flags) {
    QuilContext& sc = const_cast<QuilContext&>(constContext);
    const Vector& n = sc.bumpedNormal;
    // Rounding can push the dot product slightly past 1, which would make acos return NaN for the
    // light angle input.
    const float cosLight = std::min(1.0f, std::max(-1.0f, float(preciseDot(n, dir))));
    const float facing = float(-preciseDot(n, sc.rayDir));
    Color result;
    if ((flags & 1) && opaquePart) result = diffuseTerm(sc, cosLight, facing, light);
    if (!(sc.rayFlags & 0x200) && specularity > 1e-6f)
        result += specularTerm(sc, dir, cosLight, facing, light, probLight);
    // Done last because both terms read light as it arrives. What remains in it is the part that
    // passes through the surface.
    light *= sc.mtlResult.transparency;
    origLight *= sc.mtlResult.transparency;
    return result;
}

}  // namespace QUtils
