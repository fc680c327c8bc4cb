// Base of the point-like lights (omni, spot, direct, IES ...): soft-shadow parameters, the
// per-render-thread light-sampler pools and the shadowed light through a BRDF.
#pragma once

#include "framework/light/PhotoLight.h"

namespace QUtils {

class PhotoPointLightSampler;
class SamplerPools;
class SoftPointShadowSampler;

class PhotoPointLight : public PhotoLight {
public:
    PhotoPointLight(QuilPluginDesc* desc, int options);
    ~PhotoPointLight() override;

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    // Vector from origin to the point of the light's emitter chosen by (u, v); the vector to
    // the light's position without soft shadows. *weight (1.0 on entry) is the parametric end
    // of the shadow ray along the vector. extra: the concrete light's own record, or null.
    virtual Vector getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v,
                                 float* weight, const void* extra) = 0;
    // Unnormalised vector from the shading point to the light.
    virtual Vector getLightVector(const QuilContext& sc) = 0;
    // Colour by which the light's colour is multiplied at the shading point (white: none).
    virtual Color getLightFilter(const QuilContext& sc) = 0;

    LightSampler* newLightSampler(QuilContext& sc) override;
    void deleteLightSampler(QuilContext& sc, LightSampler* sampler) override;

    // The light reaching the shading point through brdf, shadows included (soft over the
    // emitter when "shadowRadius" is above 1e-6); writes the light's render channels.
    void getShadowedLight(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag, const void* extra);

    // Light colour at the shading point (time, textures, light level).
    Color colorAt(QuilContext& sc) const;
    // Shadow rays start at the hit point pushed off the surface by the shadow bias.
    TracePoint shadowRayOrigin(const QuilContext& sc) const;
    // Unit direction toward the light's centre (unnormalised when 1e-12 long or shorter).
    Vector centreDirection(const QuilContext& sc);
    // Contribution flags for the context: marked rays may lose the specular bit.
    unsigned contributionFlagsFor(const QuilContext& sc) const;
    // Whether shadow rays are traced: the light's and the global switch, or forced by flags.
    bool tracesShadows(const QuilContext& sc, unsigned flags) const;
    // Passes the light's cut-off test with colour c and filter f; a filter that is not finite
    // (the point lies on the light) never does.
    bool aboveCutoff(const QuilContext& sc, const Color& c, const Color& f) const;

    // Samplers in use on a render thread (0 without pools).
    int samplersInUse(int threadIndex) const;

protected:
    float shadowRadius = 0.0f;
    int shadowSubdivs = 8;
    int softShadows = 0;
    int areaSpeculars = 0;
    SamplerPools* samplerPools = nullptr;
    int sampleHandle = 0;

    friend class PhotoPointLightSampler;
    friend class SoftPointShadowSampler;

private:
    int softShadowSamples(const QuilContext& sc) const;
    void freePools();
};

}  // namespace QUtils
