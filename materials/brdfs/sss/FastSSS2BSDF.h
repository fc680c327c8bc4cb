// The per-hit sampler of the subsurface materials: the dipole coefficients of the hit, derived
// from its diffuse reflectance and scatter radius through the profile's albedo table, and the
// three ways of shading: the cheap Lambert path of secondary rays, the final render (multiple
// scattering summed over the pre-pass tree plus single scattering), and the pre-pass, which
// fills the light map.
#pragma once

#include "materials/brdfs/sss/DiffuseBRDF_roughness.h"

namespace QUtils {

class SSSPrepassMap;
class QuilVolume;

class FastSSS2BSDF : public DiffuseBRDF_roughness {
public:
    // The render channel that the subsurface light goes to.
    static constexpr int subsurfaceChannel = 133;
    // The ray type of the core's irradiance pre-pass.
    static constexpr int prepassRayType = 3;
    // The adaptive sampler's identifier of ray-traced single scattering.
    static constexpr int singleScatterSamplerID = 16409922;

    const SSSPrepassMap* prepass;
    Color reflectance{0.5f, 0.5f, 0.5f};
    float sigmaA[3], sigmaSPrime[3], albedoPrime[3], sigmaTPrime[3], sigmaTr[3], diffusion[3], halfSigmaS[3],
        rd[3], sigmaT[3], singleAlbedo[3], zr[3], zv[3], blurFactor[3];
    int secondary;
    int backSide;
    QuilVolume* volume;
    Color lightAccum, lightTotal;

    // Derives every per-hit field from the reflectance and radius (centimetres) at the hit.
    void initSSS(const QuilContext& sc, const SSSPrepassMap& profile, const Color& reflectance, const Color& radius,
                 float unitsFactor, int rate, QuilVolume* volume);
    // The dipole coefficients alone (sigmaA to zv) from the reflectance and the radius r of
    // each channel in scene units, already enlarged to the blur radius where it applies.
    void setCoefficients(const SSSPrepassMap& profile, const Color& reflectance, const float* r);

    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float factor) override { lightAccum *= factor; }
    void lightFinished(int) override {
        lightTotal += lightAccum;
        lightAccum = Color();
    }
    void traceForward(QuilContext& sc, int trace) override;
    Color getTransparency(const QuilContext& sc) override;

    BRDFSampler* getBRDF(int side) override { return side == 0 ? this : nullptr; }
    QuilVolume* getVolume(const QuilContext&) override { return volume; }

    Color shade(QuilContext& sc, int trace);
    // The multiple scattering at the hit: the profile-weighted mean irradiance of the tree
    // times rd; black without a tree.
    Color lookupMultipleScattering(const QuilContext& sc) const;
    // S: the ray-traced single scattering (mode 2); G: the approximate term added to it.
    void computeSingleScattering(QuilContext& sc, int trace, Color& S, Color& G) const;
    // The analytic single-scattering term of one light (mode 1); false when the view or the
    // light grazes the surface (no term, light colours untouched).
    bool singleScatterTerm(const QuilContext& sc, const Vector& dir, double cosLight, const Color& lightColor,
                           Color& term) const;
    // The smallest of the three extinctions.
    float smallestSigmaT() const;

private:
    Color shadePrepass(QuilContext& sc, int trace);
    Color shadeFinal(QuilContext& sc, int trace);
    void traceSolid(QuilContext& sc, QuilContext& spawned, const Vector& dir, Color& S) const;
    void writeChannel(QuilContext& sc, const Color& c) const;
};

// The context's view ray refracted into the surface with the profile's ior over the index of
// the volume on the other side (ray-traced single scattering).
Vector refractedView(const QuilContext& sc, float ior);

}  // namespace QUtils
