// The samplers of an area light: the adaptive sampler that each light subclasses to pick points
// on its surface (the integrand of the core's DMC sampling), and the pooled light sampler that
// the core drives one sample at a time.
#pragma once

#include "qutils/LightSampler.h"
#include "qutils/Samplers.h"
#include "qutils/Types.h"

namespace QUtils {

class PhotoAreaLight;
struct IrradSample;

// One point or direction picked on the light for a shading point.
struct AreaLightSample {
    Vector vector;    // shading point to the light point, not normalised
    Vector dir;       // unit direction toward the light
    Color color;      // the light's colour for the sample, as the light's samplePoint computes it
    float cosine;     // dot(dir, geometric normal)
    float density;    // getSolidAngleFactor measure of dir; 1e18 when it cannot be sampled
    Vector point;     // light-specific: the light point and the light's normal there
    Vector normal;
};

class PhotoAreaLightSampler : public AdaptiveColorSampler {
public:
    PhotoAreaLight* light = nullptr;
    BRDFSampler* bsdf = nullptr;
    IrradSample* irradianceSample = nullptr;  // rotational gradients are summed when set
    Vector gradients[3];                      // red, green, blue
    float weight = 0.0f;                      // initSample's answer; every result is scaled by it
    int finite = 1;                           // 1: points at a finite distance; 0: directions only
    Vector origin;                            // the biased shading point
    unsigned evalFlags = 0;
    Color rawColor, diffuseColor, specularColor;
    Color shadowColor;                        // the light's shadow colour at the shading point

    // Per light: the weight of this shading point (0: no light) with its scale in/out; a point
    // for sampling values (u, v) (false: none); the length of shadow rays of direction samples.
    virtual float initSample(QuilContext& sc, float& scale) = 0;
    virtual bool samplePoint(const QuilContext& sc, float u, float v, AreaLightSample& sample) = 0;
    virtual float getMaxDistance(const QuilContext& sc) { return 1e18f; }

    // Binds the sampler to the light and the shading point: clears the channel sums, sets the
    // origin and the shadow colour.
    void prepare(PhotoAreaLight& owner, QuilContext& sc, BRDFSampler* brdf, IrradSample* irradiance);
    // The DMC integration over the light for scale s (cut-off, spawn, integrate, gradients).
    Color integrate(QuilContext& sc, float s);

    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int sampleHandle) override;
    void multResult(float m) override;

    // Shadowed light for colour c and per-channel occlusion o: max(0, 1 - o) * c + S * o / w.
    Color shadowed(const Color& c, const Color& o) const;

protected:
    // Whether a direction of cosine cosS with the geometric normal lies below the surface: the
    // bumped normal decides when the light checks it (in double), else cosS < 1e-6.
    bool belowSurface(const QuilContext& sc, const Vector& dir, float cosS) const;

private:
    Color traceShadow(const QuilContext& sc, QuilContext& spawned, const AreaLightSample& s, const Color& c);
    Color lighting(const QuilContext& sc, const AreaLightSample& s, const Color& shaded, const Color& unshadowed);
    void addGradients(const QuilContext& sc, const AreaLightSample& s, const Color& result);
};

// The light sampler an area light hands the core; pooled per render thread.
class PhotoAreaLightSampler1 : public LightSampler {
public:
    void bind(PhotoAreaLight* owner, PhotoAreaLightSampler* adaptive) {
        light = owner;
        sampler = adaptive;
    }
    PhotoAreaLightSampler* adaptiveSampler() const { return sampler; }

    int getNumSamples(const QuilContext&) override { return 0; }
    QuilContext* sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle, unsigned* flagsWord) override;
    float lightDirection(QuilContext& sc, QuilContext& spawned, float u) override;
    void shadeLight(QuilContext& spawned, LightResult& result) override;
    float getSolidAngleFactor(const QuilContext& sc, const Vector& dir) override;

private:
    PhotoAreaLight* light = nullptr;
    PhotoAreaLightSampler* sampler = nullptr;
    AreaLightSample record{};
    unsigned evalFlags = 0;
};

}  // namespace QUtils
