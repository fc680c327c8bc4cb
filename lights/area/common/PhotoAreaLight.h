// Base of the lights with an emitting surface (rectangle, sphere, mesh): the area-light
// parameters, light samplers that integrate over the surface with the core's DMC sampling and
// shadow rays, light portals, the look of the light's surface when a ray hits it, the one-call
// evaluation for irradiance samples, and the per-render-thread sampler pools.
//
// A concrete light supplies its geometry: the power normalisation, the solid-angle density of
// a direction, the emitted colour at a hit, and an adaptive sampler (a PhotoAreaLightSampler
// subclass from its own per-thread pool) that picks points on the surface.
#pragma once

#include <cstdint>

#include "framework/light/LightParams.h"
#include "framework/light/PhotoLight.h"
#include "framework/plugin/ThreadTables.h"

namespace QUtils {

class InstanceRegistrar;
class PhotoAreaLightSampler;
class AreaLightSamplerPools;
struct IrradSample;

// Parameter flags of an area light: which optional parameters it registers and binds.
enum AreaLightParamFlags : int {
    AREA_PARAM_NO_DECAY = 1,      // "noDecay"
    AREA_PARAM_LIGHT_PORTAL = 2,  // "lightPortal"
    AREA_PARAM_DOUBLE_SIDED = 4   // "doubleSided"
};

// "lightPortal": 0 a normal light, 1 a portal, 2 a simple portal. Any other value acts as 2
// everywhere (the light is a portal through which the core continues rays).
enum LightPortalMode : int { PORTAL_OFF = 0, PORTAL_ON = 1, PORTAL_SIMPLE = 2 };

// The light parameters (with units and intensity), then the area-light parameters by flags.
class PhotoAreaLightParams : public PhotoLightParams {
public:
    explicit PhotoAreaLightParams(int paramFlags);
};

// The first draws of a photon: its base power (diffuseMult for diffuse photons, else
// causticMult, times the scale), two numbers for the emission point, and the photon's normalised
// time (the shutter's tent with motion blur on, else 0).
struct PhotonStart {
    float power;
    float r1, r2;
    double time;
};

// One active-sample entry: this light is being sampled at the shading point with that hit
// identifier (at that thread and ray depth).
struct ActiveSample {
    uint32_t hitID;
    int32_t active;
};

class PhotoAreaLight : public PhotoLight {
public:
    PhotoAreaLight(QuilPluginDesc* desc, int paramFlags);
    ~PhotoAreaLight() override;

    // 0x77790001 the geometry generator, 0x77780005 the light, 0x7776FFFF the plug-in part.
    PluginInterface* getInterface(InterfaceID id) override;

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    // --- What a concrete light supplies ---------------------------------------------------
    // Sampling density of dir from the context's ray origin at its time (the hit of a ray
    // that found the light).
    virtual float getSolidAngleFactor(const QuilContext& sc);
    // Density with which the light's sampler produces dir from point at time, as 2 pi times
    // the solid-angle density; 1e18 when not defined.
    virtual float getSolidAngleFactor(const Vector& point, const Vector& dir, double time) = 0;
    // The surface normal at the context's hit: the frame-begin normal by default.
    virtual void getNormal(Vector& n, const QuilContext& sc) { n = normal; }
    // Surface colour at the context's hit and the surface's transparency.
    virtual void getEmittedColor(Color& color, QuilContext& sc, Color& transparency) = 0;
    // The light's adaptive sampler for the calling thread (null: the light is skipped here),
    // and its return.
    virtual PhotoAreaLightSampler* newAdaptiveSampler(QuilContext& sc) { return nullptr; }
    virtual void deleteAdaptiveSampler(QuilContext& sc, PhotoAreaLightSampler* sampler) {}
    // Whether a sample of expected brightness is below the light's cut-off.
    virtual bool isCutOff(const QuilContext& sc, float expected) { return expected <= cutoffThreshold; }

    // --- The evaluations --------------------------------------------------------------------
    // The light interface's one-call evaluation: the light's own adaptive sampler for the
    // calling thread, with the irradiance sample the context carries (null at ordinary points).
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;
    // The light at the shading point through brdf, integrated with sampler; shared-exponent
    // colour and gradients go to irradiance when it is given. Lights that make their sampler in
    // another way call it from their own getLightAt.
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, IrradSample* irradiance,
                    PhotoAreaLightSampler& sampler);
    // Fills the result colours of a context whose ray hit the light's surface (the shade
    // operation of each light's material).
    void shadeSurface(QuilContext& sc);

    LightSampler* newLightSampler(QuilContext& sc) override;
    void deleteLightSampler(QuilContext& sc, LightSampler* sampler) override;

    // The geometry generator's registration object (the core's instance registrar) and the
    // DMC stream, both read from the core at render begin.
    InstanceRegistrar* geometryRegistrar() const { return geometryValue; }
    int dmcStream() const { return dmcValue; }

    // --- Shared by the samplers -------------------------------------------------------------
    int portalMode() const { return lightPortal; }
    bool isEnabled() const { return enabled != 0; }
    bool isInvisible() const { return invisible != 0; }
    bool decays() const { return noDecay == 0; }
    bool checksBumpedNormal() const { return bumpedBelowSurfaceCheck != 0; }
    int lightObjectID() const { return objectID; }
    // A light stored with the irradiance map is not sampled at ordinary shading points (stored-
    // lights counter 0, light-evaluation mode not 3).
    bool skipsShadingPoint(const QuilContext& sc) const;
    // Light colour at the context: white for portals, else textures or the (interpolated)
    // colour, times the global light level when asked.
    Color lightColorAt(QuilContext& sc) const;
    // The shading point pushed off the surface by the shadow bias.
    Vector shadowOrigin(const QuilContext& sc) const;
    // The light flags for an evaluation at the context (specular off for GI rays by the
    // caustics settings).
    unsigned evalFlagsFor(const QuilContext& sc) const;
    // Shadow rays are traced: the light's and the render's switch, or forced by the flags.
    bool tracesShadows(const QuilContext& sc, unsigned evalFlags) const;
    // Cut-off of a non-portal light for the scaled colour k.
    bool cutsOff(const QuilContext& sc, const Color& k);
    // Marks or clears this light's active-sample entry at the context.
    void markActive(const QuilContext& sc, int active);
    void writeLightChannels(QuilContext& sc, const Color& total, const PhotoAreaLightSampler& sampler) const;
    int subdivisions() const { return subdivs; }
    int splitContributions() const { return separateContributions; }
    float diffuseShare() const { return diffuseContribution; }
    float specularShare() const { return specularContribution; }
    bool hasRawChannels() const { return rawChannelIndices.count() > 0; }
    bool hasDiffuseChannels() const { return diffuseChannelIndices.count() > 0; }
    bool hasSpecularChannels() const { return specularChannelIndices.count() > 0; }

    // Samplers in use on a render thread (0 without pools).
    int samplersInUse(int threadIndex) const;

    // Intensity multiplier at normalised time t: the motion samples' intensities blended
    // between the two samples around t.
    float intensityAt(double t) const;

protected:
    // A time of the frame's motion-blur interval as a normalised time (0 without an interval).
    double normalisedTime(double frameTime) const;
    // Draws the photon's start from the photon context (see PhotonStart).
    PhotonStart startPhoton(QuilContext& sc, float scale) const;

    AreaLightSamplerPools* samplerPools = nullptr;
    int subdivs = 8;
    int storeWithIrradianceMap = 0;
    int invisible = 0;
    int noDecay = 0;
    int doubleSided = 0;
    int lightPortal = PORTAL_OFF;
    int affectReflections = 1;
    Vector normal;
    Vector position;
    InstanceRegistrar* geometryValue = nullptr;
    int dmcValue = 0;
    ThreadTables<ActiveSample> activeSamples;
    int objectID = 0;
    int parameterFlags = 0;

private:
    double blurFrom = 0.0, blurTo = 0.0;  // the frame's motion-blur interval

    bool isOwnShadowRay(const QuilContext& sc) const;
    bool surfaceExcludesLight(const QuilContext& sc);
    void shadowRayHit(QuilContext& sc);
    void continueOwnShadowRay(QuilContext& sc);
    void emit(QuilContext& sc);
    void hidden(QuilContext& sc) const;
    void freePools();
};

}  // namespace QUtils
