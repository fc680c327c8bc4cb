// The scattering profile of a subsurface material and its pre-pass light map. The profile is
// worked out at frame begin (units, the two Fresnel values, the albedo table) and only read
// while render threads shade.
//
// The albedo table inverts the dipole's diffuse reflectance: row i holds, per colour channel,
// the reduced albedo whose reflectance (plus the single-scattering albedo unless single
// scattering is off) is i / 128.
#pragma once

#include "materials/brdfs/sss/SSSLightMap.h"

namespace QUtils {

class QuilParameterList;
class QuilParameterListDesc;
class QuilSequenceData;

class SSSPrepassMap {
public:
    static constexpr int tableRows = 129;

    SSSLightMap lightMap;
    float ior = 1.33f;
    int subdivs = 8;          // single-scatter samples per axis
    float phaseG = 0.0f;      // mean cosine of the phase function
    Color unitScale{1.0f, 1.0f, 1.0f};
    int singleScatter = 1;    // 0 off, 1 approximate, 2 ray traced
    int frontScatter = 1, backScatter = 1, scatterGI = 0;
    int refractionDepth = 5;
    float lodThreshold = 4.0f;
    float blur = 1.2f;
    float fdr = 0.0f, fresnelA = 1.0f, singleScatterFresnel = 0.0f;
    float albedoTable[tableRows][3] = {};

    // Registers the parameters both subsurface plug-ins start with: prepass_rate,
    // interpolation_accuracy, scale and ior.
    static void describeMapSettings(QuilParameterListDesc& list);
    // Registers scatter_radius and scatter_radius_mult, which both plug-ins share.
    static void describeRadius(QuilParameterListDesc& list);
    // Binds the profile parameters that both subsurface plug-ins share.
    void bind(QuilParameterList& list);
    // The light map's pre-pass settings: rate, render threads and accuracy.
    void setUpLightMap(int rate, int threads, float accuracy) {
        lightMap.rate = rate;
        lightMap.threads = threads;
        lightMap.accuracy = accuracy;
    }
    bool scatters() const { return frontScatter || backScatter; }

    // Centimetres per scene unit over scale (scale at or below 1e-5 is ignored); unitScale
    // becomes its inverse.
    float computeUnitsFactor(QuilSequenceData* sequence, float scale);
    // fdr, fresnelA, singleScatterFresnel and the table from ior, phaseG and singleScatter.
    void computeAlbedoTable();
    // The reduced albedo of reflectance d in channel c: rows 0 and 128 at the ends, linear
    // between rows otherwise.
    float albedoFor(float d, int c) const;

    // The bisection of one table entry: the reduced albedo whose reflectance is target.
    static float invertReflectance(float target, float A, float F, float g, bool withSingle);
    // Diffuse Fresnel reflectance of relative index eta.
    static float diffuseFresnel(float eta);
    // The single-scatter Fresnel factor F0 of eta (before the (1 - g) factor).
    static float singleScatterFresnel0(float eta);
};

}  // namespace QUtils
