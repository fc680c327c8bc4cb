// What the sharp and the frosted glass samplers share: the per-hit state of a dielectric
// surface (filter colour, transparency, exit colours, index, depth limit, alpha and channel
// rules) and the steps both take: the relative index of the volumes on either side, the
// refraction ray with its differentials, the exit colours at the depth limit and the result
// they write. The glass plug-ins fill every field at each hit through init; other libraries
// that build the sharp sampler in (a layered material's refraction layer) do the same.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

// The values a glass sampler is filled from at a hit: the blended colour and transparency and
// the plain parameters of the glass plug-ins (trace_depth -1: the global depth limit).
struct GlassInputs {
    Color color{1.0f, 1.0f, 1.0f};
    Color transparency;
    Color reflectExitColor;
    Color refractExitColor;
    float ior = 1.55f;
    float cutoff = 0.01f;
    int affectShadows = 0;
    int affectAlpha = 0;
    int traceRefractions = 1;
    int traceDepth = -1;
    int exitColorOn = 0;
    QuilVolume* volume = nullptr;
};

// The refracted direction of unit D at outward normal N with index n (entering when N.D < 0:
// ratio 1/n; leaving: N negated, ratio n), with the derivatives of the direction carried
// through the refraction (the normal taken as constant). When the refraction would be a total
// internal reflection (or grazing, k <= 1e-6) tir is set and the mirror direction returned,
// its derivatives mirrored about the unit R - D (kept when |R - D| < 1e-6).
Vector refractWithDerivatives(const Vector& D, const Vector& N, float n, unsigned char& tir, const Vector& dDx,
                              const Vector& dDy, Vector& outDx, Vector& outDy);

class GlassBRDFBase : public BRDFSampler, public BSDFSampler {
public:
    Color filterColor;       // colour * (1 - transparency), clamped to 0..1
    Color transparency;      // clamped to 0..1
    Color reflectExitColor;  // at a total internal reflection at the depth limit
    Color refractExitColor;  // at the depth limit when the exit colour is on
    float ior;               // replaced per hit by the volumes' relative index
    float cutoff;
    Vector refractDir, refractDirDx, refractDirDy;
    int shadowMode;          // affect_shadows on a shadow ray (flag 8)
    int affectAlpha;         // 0 colour only, 1 colour and alpha, 2 all channels
    float rayValueForChild;  // the refraction ray's rayProbability
    int sideFlag;            // transmissionSide, inverted on a back-side hit
    int traceRefractions;
    int exitColorOn;
    unsigned char internalReflection;
    QuilVolume* volume;
    int maxDepth;
    // The core's refraction channel set; null on rays that carry flag 4 (no channels written).
    const RenderChannelsInfo* channels;

    // Fills every field for the hit at sc from in (the filter colour from colour and
    // transparency, the depth limit from the render options, the mode words from the ray).
    void init(const QuilContext& sc, const GlassInputs& in);

    // --- BRDFSampler ---
    // The glass has no lighting term: light passes by the transparency (the filter colour in
    // shadow mode, for getLightMult), and nothing is reflected.
    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override;
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    int useIrradianceMap() override { return 1; }
    Color getTransparency(const QuilContext&) override { return shadowMode ? filterColor : transparency; }
    // 1 - filterColor in shadow mode; 1 - transparency when alpha is not propagated (affect_alpha
    // 0, the second ray-state word set, or a GI, caustic, glossy or 0x40000 ray); else alpha.
    Color getAlphaContribution(const QuilContext& sc, const Color& alpha) override;
    // The refraction context (kind getNumSpawnDims, weight filterColor), or null when nothing
    // is refracted: tracing off, ray depth 150, below the cut-off, a GI ray without refractive
    // caustics, or refraction off in the render options.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    const RenderChannelsInfo* getRenderChannels() override { return channels; }

    // --- BSDFSampler ---
    BRDFSampler* getBRDF(int side) override { return side == 0 ? this : nullptr; }
    QuilVolume* getVolume(const QuilContext&) override { return volume; }

    // Extra sampling dimensions the refraction context needs (its spawn kind).
    virtual int getNumSpawnDims(const QuilContext& sc) = 0;

    // The surface volume's index over the index of the volume on the other side (1 when the ray
    // leaves from a volume other than the surface's own). Needs sc.hitVolume.
    float getVolumeIOR(QuilContext& sc) const;
    // At the depth limit with an exit colour to show: refracts once more to tell a total
    // internal reflection and writes the exit result; 1 when it wrote it.
    int traceMaxDepth(QuilContext& sc);
    // The result of a hit that shows colour (times filterColor) and traces nothing.
    void setExitResult(QuilContext& sc, const Color& colour);

protected:
    // The four result colours and the refraction channels for result colour `result` and the
    // traced (or exit) colour `traced`.
    void writeResult(QuilContext& sc, const Color& result, const Color& traced);
    // The surface's own outward shading normal (the context's are negated on back-side hits).
    static Vector outwardNormal(const QuilContext& sc);
    // Aims the refraction context from the parent's hit point along dir, with the direction
    // derivatives dx, dy, over 0..1e18.
    static void aimChild(const QuilContext& parent, QuilContext& child, const Vector& dir, const Vector& dx,
                         const Vector& dy);
};

}  // namespace QUtils
