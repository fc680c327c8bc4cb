// The sun's light sample for one shading point (the core's light loop) and the shared pieces
// of the sun's sampling: the shadow origin, the contribution flags, a direction in the disc's
// cone and the density of the photon disc.
#pragma once

#include "lights/point/sunsky/SkyData.h"
#include "qutils/LightSampler.h"

namespace QUtils {

// The sample stream of the sun's shadow samples.
constexpr int SUN_SAMPLE_STREAM = 0x35E6F3FF;

// Where shadow rays start: the shading point, pushed along the normal by the bias unless the
// bias is 0 or the hit asks for no offset.
Vector sunShadowOrigin(const QuilContext& sc, float bias);
// Diffuse (1) and specular (2) as the description allows; GI rays lose specular light as the
// render settings say.
unsigned sunContributionFlags(const QuilContext& sc, const SunDescription& desc);
// Whether the sun lies wholly behind the surface at the context.
bool sunBehindSurface(const QuilContext& sc, const _SkyData& sky);
// What the BRDF makes of the sun's light (2 x sunColor): its light multiplier.
Color sunLightMult(const _SkyData& sky, BRDFSampler& brdf);
// A uniform direction in the sun's cone for (u, u1).
Vector sunConeDirection(const _SkyData& sky, float u, float u1);
// The density of a photon at the given origin on the emission disc: 1 / (pi r^2) inside it,
// unbounded (1e18) outside or for a disc without radius.
float sunPhotonDensity(const _SkyData& sky, const Vector& origin);

class SunLightSampler : public LightSampler {
public:
    void bind(const _SkyData* owner) { sky = owner; }

    int getNumSamples(const QuilContext&) override { return sky->desc.shadowSubdivs; }
    QuilContext* sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle, unsigned* flagsWord) override;
    float lightDirection(QuilContext& sc, QuilContext& spawned, float u) override;
    void shadeLight(QuilContext& spawned, LightResult& result) override;
    float getSolidAngleFactor(const QuilContext&, const Vector&) override { return 1e18f; }
    void getPhotonPdf(const QuilContext& sc, float* weight, float* pdf) override;

private:
    const _SkyData* sky = nullptr;
    Vector origin;
    Color shadow;
};

}  // namespace QUtils
