// A Phong reflection layer for layered BSDFs: a Phong lobe around the mirror direction that adds
// highlights per light (eval), passes the rest of the light to the layers below through its
// transparency and, when reflections are traced, samples glossy or mirror reflection rays
// through the core's default traceForward (getNumSamples, getNewContext, setupContext).
//
// The owner (the layered subsurface material) keeps the object in its pooled per-hit element
// and fills the public fields at every hit; the sampler allocates nothing and owns nothing.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class IrradianceMap;

class PhongBSDF : public BRDFSampler, public BSDFSampler {
public:
    // --- Filled per hit by the owner ---
    Color filterColor;       // reflection filter, clamped to [0, 1]
    Color transparency;      // share of the light that reaches the layers below
    Color reflectExitColor;  // colour of rays stopped at the depth limit
    float hilightExponent = -1.0f;  // Phong exponent of the highlight (-1: mirror, no highlight)
    float reflectExponent = -1.0f;  // Phong exponent of sampled reflections (-1: mirror)
    int numSamples = 0;             // reflection samples per hit (subdivisions squared)
    float softenEdge = 0.0f;        // highlight softening near the terminator (unused: 0)
    float cutoff = 0.0f;            // reflections weaker than this are not traced
    Vector normal, gnormal;         // shading and geometric normal of the hit side
    float reserved0 = 0.0f, reserved1 = 0.0f, reserved2 = 0.0f;  // cleared by getNewContext
    Vector frameU, frameV, frameW;  // orthonormal frame around reflectDir (getNewContext)
    Vector reflectDir;              // mirror direction R
    int noTrace = 0;                // reflections may not be traced at this hit
    int backSide = 0;               // the hit is on the back side
    int doubleSided = 0;
    int traceReflections = 1;       // 1: trace reflections, 2: highlights only, 0: neither
    int maxDepth = 5;               // reflection depth limit
    int samplerId = defaultSamplerId;
    float reserved3 = 0.0f;
    int giMode = 1;                 // 1: reflection rays are GI rays when the parent ray is one
    int dimOn = 0;                  // distance dimming (off)
    float dimDistance = 0.0f, dimFalloff = 0.0f;
    QuilContext* spawnedContext = nullptr;  // the reflection context of getNewContext
    IrradianceMap* interpMap = nullptr;     // no reflection interpolation map
    // The core's reflection channel set, taken from the context by traceForward.
    const RenderChannelsInfo* channels = nullptr;

    static constexpr int defaultSamplerId = 1984141227;
    static constexpr int reflectionKind = 3;

    // --- BRDFSampler ---
    // Black; the light is multiplied by the transparency when samples are taken at all.
    Color getDiffuseColor(Color& light) override;
    // filterColor x light (black when noTrace); the light is then passed on as above.
    Color getLightMult(Color& light) override;
    // The Phong highlight of one light sample; both light colours passed on as above.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    // The exit colour and the reflection channels at the depth limit, else the core's tracing.
    void traceForward(QuilContext& sc, int doDiffuse) override;
    // 0 in the irradiance pre-pass (ray type 3), on caustic rays (0x20) and for a mirror.
    int getNumSamples(const QuilContext& sc, int kind) override;
    Color getTransparency(const QuilContext&) override { return transparency; }
    // The reflection context (kind 3 along R; out = samplerId), or null when nothing is traced.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    // Aims one mirror or glossy reflection ray; weight 1.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
    const RenderChannelsInfo* getRenderChannels() override { return channels; }

    // --- BSDFSampler ---
    // Double-sided: itself for the side that was hit; single-sided: itself for the front only.
    BRDFSampler* getBRDF(int side) override;
};

}  // namespace QUtils
