// The per-hit sampler of a diffuse surface: Lambert reflection with an optional Oren-Nayar
// roughness term, a transparency colour that passes light on to the layers behind, cosine-
// weighted GI rays and the traced colour. The diffuse plug-ins fill it at each hit (every field
// below is written by the fill); other BSDF libraries build it in for their diffuse part.
//
// Densities are the core's: a cosine-distributed direction has 2 cos(theta).
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class MyDiffuseBRDF : public BRDFSampler, public BSDFSampler {
public:
    // Already multiplied by (1 - transparency) and clamped to 0..1.
    Color diffuse;
    // Clamped to 0..1.
    Color transparency;
    int lightWeighting;  // non-zero: light samples are weighed against GI sampling
    int oneSided;        // non-zero: getBRDF answers only the side that was hit
    Vector uAxis, vAxis, wAxis;  // the GI sampling basis (getNewContext)
    int backSide;
    float orenNayarA, orenNayarB;  // 1 and 0 when the roughness term is off
    bool orenNayar;
    int useIrrMap;
    Vector normal;      // the normal of the side being evaluated (getBRDF)
    Vector baseNormal;  // the shading normal, negated on flipped normals

    // Sets the Oren-Nayar terms for roughness sigma; sigma <= 0 or NaN turns the term off.
    void setRoughness(float sigma);

    // --- BRDFSampler ---
    // light * diffuse; light is then multiplied by the transparency.
    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override { return getDiffuseColor(light); }
    // Diffuse reflection of one light sample (flag bit 0), weighed against GI sampling with the
    // power heuristic when lightWeighting is set. Both light colours are then multiplied by the
    // transparency, whatever the flags.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    int useIrradianceMap() override { return useIrrMap ? 1 : 0; }
    // Transparency, alpha and the diffuse lighting times the diffuse colour (black when trace
    // is 0).
    void traceForward(QuilContext& sc, int trace) override;
    Color getTransparency(const QuilContext&) override { return transparency; }
    // A GI context spawned along the shading normal, and the basis around it; null when no ray
    // is wanted or on a back-side hit. sequence becomes the diffuse sampling sequence (sequenceId).
    QuilContext* getNewContext(QuilContext& sc, int& sequence, int wanted) override;
    // Aims the GI ray at u (cos^2 theta) and the context's dimension 1 (the azimuth); 0 when the
    // direction falls below the geometric surface.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;

    // --- BSDFSampler ---
    // Side 0 front, 1 back; see the class comment of oneSided.
    BRDFSampler* getBRDF(int side) override;

    // The core's identifier of the diffuse sampling sequence.
    static constexpr int sequenceId = int(0x894032AC);
};

}  // namespace QUtils
