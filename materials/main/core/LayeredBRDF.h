// The layered BRDF that the main material hands the core per shading point: one class per
// reflection model, each pooled per render thread as PoolElement<class>. An element carries the
// hit's parameter record; the material fills the record, then calls initHit. The sampler
// part is what the core holds; getBRDF picks the side to shade and runs setupSide, which shares
// the side's energy between the diffuse, reflection and refraction layers, finds the mirror and
// refraction directions and the anisotropic frame. The layers are samplers of their own that
// the core reaches as sub-BRDFs.
#pragma once

#include "framework/plugin/ObjectPool.h"
#include "materials/main/core/BlinnDiffractionSampler.h"
#include "materials/main/core/DiffuseBRDF_name_in_use.h"
#include "materials/main/core/DiffuseReflectionSampler.h"
#include "materials/main/core/LayeredBRDFParams.h"
#include "materials/main/core/PhongRefractionSampler.h"
#include "materials/main/core/ReflectBRDF.h"
#include "materials/main/core/RefractBRDF.h"
#include "materials/main/core/RefractionIrradianceSampler.h"
#include "materials/main/core/ReflectionIrradianceSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

// What the four classes share. Elements are recycled by their pool and freed with it: nothing
// here is destroyed singly, and nothing gets a value before the element's first hit.
class LayeredBRDFBase : public BRDFSampler, public BSDFSampler {
public:
    LayeredBRDFParams params;

    // The integrands of glossy refraction, dispersion and diffuse GI, and the sampler through
    // which the core's GI engine integrates refraction; every model has one of each.
    RefractionIrradianceSampler refractIrrSampler;
    PhongRefractionSampler glossyRefractSampler;
    BlinnDiffractionSampler dispersionSampler;
    DiffuseReflectionSampler diffuseSampler;

    // The refraction and diffuse layers (the reflection layer depends on the model).
    RefractBRDF refractLayer;
    DiffuseBRDF_name_in_use diffuseLayer;

    // --- The shaded side (setupSide; valid until the next getBRDF) -------------------------
    int side;
    // Mirror and sharp refraction directions.
    Vector reflectDir, refractDir;
    // --- The hit (initHit) ----------------------------------------------------------------
    QuilContext* context;
    // --- The side again ---------------------------------------------------------------------
    // Reflection weight; refraction and Fresnel IOR over the IOR of the medium the ray is in.
    float fresnelCoeff, relRefractIOR, relFresnelIOR;
    // Working copies of the base values below (a total internal reflection makes them sharp).
    int reflectGlossy;
    float reflectParam;
    int hilightGlossy;
    float hilightParam;
    // --- The hit (initHit) ----------------------------------------------------------------
    int baseReflectGlossy;
    float baseReflectParam;
    int baseHilightGlossy;
    float baseHilightParam;
    // Glossy refraction and its Phong exponent (always the Phong form, whatever the model).
    int refractGlossy;
    float refractExponent;
    // --- The side again ---------------------------------------------------------------------
    // The anisotropic frame (tangent and bitangent scaled by the anisotropy, normal), the
    // world-space stretch it makes of the unscaled frame, and their inverses.
    Matrix anisoFrame, anisoFrameInverse, anisoStretch, anisoStretchInverse;
    // Nonzero when light samples are weighted against the BRDF's own sampling.
    int lightMisWeights;
    // Light accumulators of the light evaluation, cleared per side.
    Color lightSum, lightTotal;

    // Per-hit set-up, after the record is filled: keeps the context and turns the glossiness
    // values into the model's lobe parameters (0.99999 and above: sharp).
    virtual void initHit(QuilContext& sc);

    // Side 0 front, 1 back. One-sided: the front with the hit's own normals and side, none for
    // the back. Double-sided: only the side the ray hit, its normals turned towards the viewer.
    // Runs setupSide for the side it answers.
    BRDFSampler* getBRDF(int side) override;
    QuilVolume* getVolume(const QuilContext&) override { return params.volume; }

    Vector getDiffuseNormal(const QuilContext&) override { return params.normal; }
    int useIrradianceMap() override { return params.useIrradianceMap ? 1 : 0; }

    // --- Light evaluation (LayeredBRDFLight.cpp) -------------------------------------------
    // Flags bit 0: diffuseWeight x c^(1 - roughness) (2 - roughness) / 2, c = max(0, dir .
    // normal), weighted against 2c with lightMisWeights. Bit 1 on rays without 0x200: the
    // highlight and the glossy light through the back. Times lightColor, added to lightSum;
    // both light colours then pass the transparency.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float k) override { lightSum *= k; }
    // lightSum moves into lightTotal; a nonzero final adds lightTotal to the light channels.
    void lightFinished(int final) override;
    // diffuseWeight x mult; mult then passes the transparency.
    Color getDiffuseColor(Color& mult) override;
    // (diffuseWeight, + reflectWeight with a glossy highlight, + refractWeight with glossy
    // refraction) x mult; mult then passes the transparency.
    Color getLightMult(Color& mult) override;
    // What shadow rays pass: the transparency, and on shadow rays through a refraction that
    // affects shadows (photon caustics off) also the refraction colour less its Fresnel
    // reflection.
    Color getTransparency(const QuilContext& sc) override;

    // The diffuse share of a light along dir: c^(1 - roughness) (2 - roughness) / 2 with
    // c = dir . normal, weighted against the cosine density 2c with lightMisWeights; 0 for a
    // light at or behind the horizon. Shared with the diffuse layer.
    float diffuseFactor(const Vector& dir, float probLight) const;
    // The highlight of a light at cosine cosLight (flags and ray checked by the caller): the
    // model's evalHilight when the side has a glossy highlight and the ray is no GI ray or the
    // render settings keep reflective caustics; else black. Shared with the reflection layer.
    Color specularHilight(const QuilContext& sc, const Vector& dir, float cosLight, float probLight);
    // Glossy light through the back of a refractive side that does not affect shadows: the
    // Phong lobe of refractExponent around refractDir towards dir, faded below a cosine of 0.1,
    // weighted against twice itself, times refractWeight. Shared with the refraction layer.
    Color glossyBackLight(const Vector& dir, float probLight) const;
    // Adds c to every channel of the material's light-channel list (sharedTable) through the
    // context's writer; nothing without either.
    void addToLightChannels(QuilContext& sc, const Color& c) const;

    // --- Tracing (LayeredBRDFTrace.cpp) ------------------------------------------------------
    // Traces reflection and refraction, adds diffuse lighting when withDiffuse is set, writes
    // the channels by alias and the light channels, and sets the result colours: alpha from
    // the opacity (refractAffectAlpha 0) or from what passes the surface.
    void traceForward(QuilContext& sc, int withDiffuse) override;
    // The reflected colour before reflectWeight: black when not traced or below the cut-off,
    // the exit colour at reflectDepth, the reflection irradiance sampler's estimate when glossy,
    // else a mirror ray dimmed towards the environment past the dim distance.
    Color traceReflection();
    // The refracted colour before refractWeight; transmitted (white on entry) becomes what the
    // surface lets through for alpha.
    Color traceRefraction(Color& transmitted);
    // Fills the refraction irradiance sampler and its integrand (the glossy refraction
    // sampler, or the dispersion sampler of index ior with dispersion) for the hit; returns
    // the lobe centre (refractDir; the reversed normal in translucency mode 1). Shared with
    // the refraction layer, which gives the record's IOR (tracing gives the relative one).
    Vector setupGlossyRefraction(const QuilContext& sc, float ior);

    // The model's lobe parameter of a glossiness in [0, 0.99999).
    virtual float glossinessToParam(float g) const = 0;
    // Hands the side to the model's reflection policy before glossy reflection rays are drawn.
    virtual void setupReflectionSampler() = 0;
    // The glossy reflection: the policy set up for the side, the reflection irradiance
    // sampler's estimate (the mean traced colour) for the hit.
    virtual Color traceGlossyReflection() = 0;
    // The model's highlight for a light at cosine cosLight along lightDir of density
    // probLight, times reflectWeight.
    virtual Color evalHilight(float cosLight, const Vector& lightDir, float probLight) = 0;

protected:
    // The end every highlight shares: D faded by cosLight below hilightSoften (when soften),
    // weighted against the BRDF's density 2D, times reflectWeight.
    Color finishHilight(float d, float cosLight, float probLight, bool soften) const;

    // Turns the record into the side's layer weights; runs on every getBRDF that answers.
    virtual void setupSide();
    // Called last by setupSide: nothing in any model.
    virtual void sideReady() {}

    // The policy fields every model sets alike: lobe parameter, frames, normals, the layer
    // colour with a cleared sum, the side and the fold margin.
    void fillReflectionPolicy(ReflectionSamplerBase& s, const Matrix& frame, const Matrix& inverseFrame,
                              float viewSign, float soften) const;
    // And those of the Ward, Blinn and Phong policies: dark-edge fix and distance dimming.
    void fillGlossyPolicy(GlossyReflectionSampler& s) const;

private:
    // The traced refraction: a spawned context along dir, its alpha into transmitted and, when
    // every channel is propagated, its fragments scaled by refractWeight and merged.
    Color traceSharpRefraction(int flags, const Vector& dir, Color& transmitted);
    Color traceGlossyRefraction(Color& transmitted);
    // The shading-normal record of alias 131: the normal in the ray-differential frame times
    // the opacity, then the normal.
    void writeNormalRecord(QuilContext& sc) const;
    // Divides both IORs by that of the medium on the far side of the surface.
    void relateIORsToMedium();
    void findDirections();
    void shareEnergy();
    void setupAnisotropicFrame();
    // The unscaled tangents U, V of the anisotropic frame around N.
    void anisotropicTangents(const Vector& n, Vector& u, Vector& v);
};

// One reflection model's layered BRDF over its direction-sampler policy S, the integrand of
// its glossy reflection (held by the reflection irradiance sampler), with its reflection layer.
template <class S>
class LayeredBRDF : public LayeredBRDFBase {
public:
    ReflectionIrradianceSampler<S> reflectIrrSampler;
    ReflectBRDF<S> reflectLayer;

    // 2 (reflection and refraction); binds the layers to this BRDF.
    int getNumSubBRDFs() override {
        bindLayers();
        return 2;
    }
    // weight black; 0 the reflection layer, 1 the refraction layer, 2 the diffuse layer (bound
    // too, though the count leaves it out), else none.
    BRDFSampler* getSubBRDF(int index, Color& weight) override {
        weight = Color();
        bindLayers();
        switch (index) {
            case 0: return &reflectLayer;
            case 1: return &refractLayer;
            case 2: return &diffuseLayer;
            default: return nullptr;
        }
    }

    Color traceGlossyReflection() override {
        setupReflectionSampler();
        reflectIrrSampler.extraFlags = 0;
        reflectIrrSampler.params = &params;
        return reflectIrrSampler.sample(*context, nullptr, nullptr);
    }

protected:
    S& policy() { return reflectIrrSampler.reflectionSampler; }

private:
    void bindLayers() {
        reflectLayer.owner = this;
        refractLayer.owner = diffuseLayer.owner = this;
    }
};

// brdf_type 0: glossiness g gives the Phong exponent 1/(1 - g)^3.5 - 1; glossy reflection
// samples a lobe around the mirror direction bent by the anisotropic stretch.
class PhongBRDF : public LayeredBRDF<PhongReflectionSampler> {
public:
    float glossinessToParam(float g) const override;
    void setupReflectionSampler() override;
    Color evalHilight(float cosLight, const Vector& lightDir, float probLight) override;
};

// brdf_type 1: the Blinn exponent 1/(1 - g)^3.5 - 1, half vectors over the anisotropic frame.
class BlinnBRDF : public LayeredBRDF<BlinnReflectionSampler> {
public:
    float glossinessToParam(float g) const override;
    void setupReflectionSampler() override;
    Color evalHilight(float cosLight, const Vector& lightDir, float probLight) override;
};

// brdf_type 2: the Ward roughness (1 - g)^2, half vectors over the anisotropic frame.
class WardBRDF : public LayeredBRDF<WardReflectionSampler> {
public:
    float glossinessToParam(float g) const override;
    void setupReflectionSampler() override;
    Color evalHilight(float cosLight, const Vector& lightDir, float probLight) override;
};

// brdf_type 3: the renderer's own model, whose lobe parameter is the glossiness itself.
class TheQuilBRDF : public LayeredBRDF<TheQuilReflectionSampler> {
public:
    float glossinessToParam(float g) const override { return g; }
    void setupReflectionSampler() override;
    Color evalHilight(float cosLight, const Vector& lightDir, float probLight) override;
};

}  // namespace QUtils
