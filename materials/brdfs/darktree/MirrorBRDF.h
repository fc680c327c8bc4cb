// A perfect mirror layer: one reflection ray per hit, its colour reported at the depth limit
// and the light below passed through its transparency. Filled by setup at every hit; owns
// nothing.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class MirrorBRDF : public BRDFSampler, public BSDFSampler {
public:
    Color reflectColor;  // colour * (1 - transparency), times the caustics factor on caustic rays
    Color exitColor;     // reported at the depth limit
    Color transparency;  // clamped; white when tracing is off
    int noTrace;
    int flipped;   // the transmission-side flag at set-up
    int sideWord;  // single-sided flag of the side rule
    int traceOn;
    int maxDepth;
    QuilContext* newContext;
    const RenderChannelsInfo* channels;  // the core's reflection channel set

    // depth -1 takes the global depth limit (so does any depth when the options force theirs).
    void setup(const QuilContext& sc, const Color& colour, const Color& transparency, const Color& exitColor,
               float cutoff, int backSideTrace, int sideWord, int traceOn, int depth);

    // --- BRDFSampler ---
    // Light passed on through the transparency; the mirror itself reflects no light sample.
    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override { return getDiffuseColor(light); }
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    // The exit colour and the reflection channels at the depth limit, else the core's tracing.
    void traceForward(QuilContext& sc, int doDiffuse) override;
    Color getTransparency(const QuilContext&) override { return transparency; }
    // The reflection context (kind 1, flags 0x8002), or null when nothing is traced.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    // The mirror direction about the shading normal, or about the geometric normal when that
    // one would cross the surface.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
    const RenderChannelsInfo* getRenderChannels() override { return channels; }

    // --- BSDFSampler ---
    BRDFSampler* getBRDF(int side) override;

    // The ray flags of the reflection context.
    static constexpr int reflectionRayFlags = 0x8002;
};

}  // namespace QUtils
