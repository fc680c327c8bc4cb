/*
 * Turns scattering parameters into the numbers that shading reads: a scene-unit factor, the
 * Fresnel terms and a table from diffuse reflectance to reduced albedo. The Fresnel terms are
 * worked out before the table because the bisection of each row takes them as inputs. Lookups
 * interpolate the finished table, so it has to be rebuilt after ior, phaseG or singleScatter
 * changes.
 */
#include "materials/brdfs/sss/SSSPrepassMap.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ParamGuards.h"
#include "qutils/Parameters.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

void SSSPrepassMap::describeMapSettings(QuilParameterListDesc& list) {
    list.addParamInt("prepass_rate", -1, PARAM_SINGLE, "Sampling density for the illumination map");
    list.addParamFloat("interpolation_accuracy", 1.0f, PARAM_SINGLE,
                       "Interpolation accuracy for the illumination map; normally 1.0 is fine.");
    list.addParamFloat("scale", 1.0f, PARAM_SINGLE,
                       "Values below 1.0 will make the object look as if it is bigger. Values above 1.0 will make "
                       "it look as if it is smaller");
    list.addParamFloat("ior", 1.5f, PARAM_SINGLE);
}

void SSSPrepassMap::describeRadius(QuilParameterListDesc& list) {
    list.addParamTexture("scatter_radius", AColor(Color(0.92f, 0.52f, 0.175f), 1.0f), PARAM_SINGLE,
                         "This is measured in centimeters");
    list.addParamTextureFloat("scatter_radius_mult", 2.0f, PARAM_SINGLE,
                              "The scatter radius will be multiplied by this number");
}

// The list is handed the addresses of these members, so this object must stay in place for as long
// as the list writes to them.
void SSSPrepassMap::bind(QuilParameterList& list) {
    list.setParamCache("ior", &ior);
    list.setParamCache("subdivs", &subdivs);
    list.setParamCache("phase_function", &phaseG);
    list.setParamCache("single_scatter", &singleScatter);
    list.setParamCache("front_scatter", &frontScatter);
    list.setParamCache("back_scatter", &backScatter);
    list.setParamCache("scatter_gi", &scatterGI);
    list.setParamCache("prepass_lod_threshold", &lodThreshold);
    list.setParamCache("prepass_blur", &blur);
    list.setParamCache("refraction_depth", &refractionDepth);
}

float SSSPrepassMap::computeUnitsFactor(QuilSequenceData* sequence, float scale) {
    float c = 100.0f;
    // Without unit information a scene unit counts as 100 cm. A scene in metres with scale 2 gives
    // 100 / 2 = 50 and a unitScale of 0.02.
    if (UnitsInfo* units = sequence ? getUnitsInfo(sequence) : nullptr) c = float(100.0 * units->metersScale);
    if (scale > 1e-5f) c /= scale;
    unitScale = Color(1.0f / c, 1.0f / c, 1.0f / c);
    return c;
}

float SSSPrepassMap::diffuseFresnel(float eta) {
    if (eta < 1.0f) return -0.4399f + 0.7099f / eta - 0.3319f / (eta * eta) + 0.0636f / (eta * eta * eta);
    return -1.4399f / (eta * eta) + 0.7099f / eta + 0.6681f + 0.0636f * eta;
}

float SSSPrepassMap::singleScatterFresnel0(float eta) {
    // The logarithm below divides by n - 1, so an index of about 1 or less takes a constant
    // instead.
    if (eta < 1.000001f) return 0.07385602593421936f;
    const double n = eta, o = std::sqrt(n * n - 1.0);
    return float((2.0 * n * o - 1.7725887222397811 + 2.1588830833596724 * n * n +
                  ((n - o) * n * n + o) * std::log((n + 1.0) / (n - 1.0)) + (6.0 * n * n - 4.0) * std::log(1.0 + (o - n) * n)) /
                 24.0);
}

float SSSPrepassMap::invertReflectance(float target, float A, float F, float g, bool withSingle) {
    double lo = 0.0, hi = 1.0, mid = 0.5;
    // Halving works because the reflectance rises with the albedo. With A = 3.96 and no single
    // scattering, mid = 0.5 gives r of about 0.074, so a target of 0.5 moves lo up to 0.5. The
    // loop ends within 1e-5 of the target or after 65 steps.
    for (int step = 0; step < 65; ++step) {
        mid = (lo + hi) * 0.5;
        const double s = std::sqrt(3.0 * (1.0 - mid));
        double r = 0.5 * mid * (1.0 + std::exp(-(4.0 / 3.0) * A * s)) * std::exp(-s);
        if (withSingle) r += F * mid / (mid + (1.0 - mid) * (1.0 - g));
        if (r - target < -1e-5)
            lo = mid;
        else if (r - target > 1e-5)
            hi = mid;
        else
            break;
    }
    return float(mid);
}

void SSSPrepassMap::computeAlbedoTable() {
    // A mean cosine of +-1 is a delta lobe: the scattering coefficient sigma_s' / (1 - g) and the
    // Henyey-Greenstein lobe divide by zero there, so the frame keeps it just inside.
    phaseG = std::clamp(phaseG, -0.999999f, 0.999999f);
    ior = positiveOr(ior, 1.5f);  // the diffuse Fresnel term divides by it
    fdr = diffuseFresnel(ior);
    // An ior of 1.5 gives fdr of about 0.597 and A = 1.597 / 0.403, about 3.96.
    fresnelA = (1.0f + fdr) / (1.0f - fdr);
    singleScatterFresnel = 2.0f * singleScatterFresnel0(ior) * (1.0f - phaseG);
    for (int i = 0; i < tableRows; ++i) {
        const float entry =
            invertReflectance(float(i) * 0.0078125f, fresnelA, singleScatterFresnel, phaseG, singleScatter != 0);
        for (int c = 0; c < 3; ++c) albedoTable[i][c] = entry;
    }
}

float SSSPrepassMap::albedoFor(float d, int c) const {
    // The negated test sends NaN to row 0 as well.
    if (!(d > 1e-6f)) return albedoTable[0][c];
    if (d >= 0.999999f) return albedoTable[tableRows - 1][c];
    // For d = 0.3, x is 38.4, so rows 38 and 39 mix 0.6 to 0.4. The check above keeps j + 1 within
    // the last row, 128.
    const float x = 128.0f * d;
    const int j = int(x);
    const float t = x - float(j);
    return (1.0f - t) * albedoTable[j][c] + t * albedoTable[j + 1][c];
}

}  // namespace QUtils
