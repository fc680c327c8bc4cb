// The per-hit sampler of the glossy reflective plug-ins with the normalised Blinn model (a
// cosine power of the half vector); WardBSDF replaces its four model operations. The plug-in's
// initBSDF fills every field at each hit (GlossySamplerFill.h); the core then asks it for
// highlights from lights (eval), glossy or mirror reflection rays (getNumSamples,
// getNewContext, setupContext, traceForward), transparency and alpha for the layers below, the
// reflection render channels and distance dimming.
//
// Densities are in the materials' units (uniform hemisphere 1; 1e18 a mirror-like sample).
#pragma once

#include "materials/brdfs/common/GlossyParams.h"
#include "qutils/IrradianceMap.h"
#include "qutils/Samplers.h"

namespace QUtils {

class BlinnBSDF : public BRDFSampler, public BSDFSampler, public ReflectiveHit, public GlossyHit {
public:
    // Shading and geometric normals of the shaded side (negated on back-side hits).
    Vector normal, gnormal;
    // Columns U, V, N (GlossyFrame.h) and the inverse.
    Matrix frame, inverseFrame;
    int backSide;
    int oneSided;  // newBSDF's flags did not carry 1
    float softLimit;        // set by getNewContext
    QuilContext* spawned;   // the last context getNewContext made; null after initBSDF
    IrradianceMap* interpMap;  // the plug-in's interpolation map, or null
    const RenderChannelsInfo* channels;  // the core's reflection channel set

    // --- BRDFSampler ---
    // Black; the light passed on is multiplied by the transparency when glossy samples are
    // taken at all.
    Color getDiffuseColor(Color& light) override;
    // The light times the filter colour (black when nothing is traced); light passed on as in
    // getDiffuseColor.
    Color getLightMult(Color& light) override;
    // The highlight of one light sample: filterColor * light * s * w^2 / (s^2 + w^2) * 0.5 with
    // s = hilightValue (0 when both are 0); black when nothing is traced, the highlight is
    // sharp, the flags do not ask for the specular part or the ray carries 0x200. Both light
    // colours are then multiplied by the transparency when glossy samples are taken.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    // The exit colour at the depth limit, the interpolation map when there is one, else the
    // core's sampling loop over getNewContext and setupContext.
    void traceForward(QuilContext& sc, int doDiffuse) override;
    // 0 for sharp reflections, caustic rays (0x20) and ray type 3 without a map; else
    // numSamples.
    int getNumSamples(const QuilContext& sc, int kind) override;
    Color getTransparency(const QuilContext&) override { return transparency; }
    // Sharp (or zero-roughness) reflections that hit something within the dimming falloff
    // fade towards the environment seen along the ray.
    Color adjustTracedColor(const QuilContext& sc, const Color& traced) override;
    // The reflection context, or null when nothing is traced or the cut-off drops it.
    QuilContext* getNewContext(QuilContext& sc, int& samplerHandle, int wanted) override;
    // Aims one reflection ray; its weight (0: the sample is dropped).
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
    const RenderChannelsInfo* getRenderChannels() override { return channels; }

    // --- BSDFSampler ---
    // Two-sided samplers answer every side but 1; one-sided ones answer the side that was hit.
    BRDFSampler* getBRDF(int side) override;

    // --- The model ---
    // A reflected direction for view `in` and random numbers u, v, with its density.
    virtual Vector sampleDirection(float u, float v, const Vector& in, float& density);
    // The highlight toward light direction l (hilightExponent), softened near the terminator.
    virtual float hilightValue(const Vector& l, const Vector& in);
    // The density of reflected direction l (reflectExponent).
    virtual float sampleDensity(const Vector& l, const Vector& in);
    // -1 (sharp) above 0.9999, else 1 / (1 - g)^3.5 - 1.
    virtual float exponentFromGlossiness(float g);

protected:
    // The Blinn lobe value of exponent n; 0 for degenerate half vectors.
    float blinnValue(const Vector& l, const Vector& in, float n) const;
    // Multiplies a highlight by max(l.N, 0) / soften edge where l.N is below the soften edge.
    float softened(float value, const Vector& l) const;
    // Result colour, alpha, both transparencies and the reflection channels for a colour
    // reflected by the surface (its filter colour already applied) and the traced colour.
    void writeResult(QuilContext& sc, const Color& result, const Color& traced);
};

}  // namespace QUtils
