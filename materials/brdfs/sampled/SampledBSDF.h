// The per-hit sampler of the measured BRDF: the table's value for light samples (taken
// through the lobe warp, weighted against the sampler's own rays by the power heuristic) and
// glossy reflection rays drawn from the importance representation, or uniformly in the cosine
// when importance sampling is off. Directions are taken to the local frame (z along the
// shading normal, x towards the object's z axis) through the stored inverse. The plug-in
// fills every field at each hit; the sampler owns nothing.
#pragma once

#include "materials/brdfs/sampled/FactoredImportance.h"
#include "qutils/Samplers.h"

namespace QUtils {

class SampledBSDF : public BRDFSampler, public BSDFSampler {
public:
    Color reflectionColor;  // colour x max(0, 1 - transparency) x the table's colour scale
    Color transparency;
    int sampleCount;        // subdivs squared; 0 when nothing is traced
    Vector normal, gnormal;  // negated on back-side hits
    Vector xAxis, yAxis, zAxis;
    Matrix inverse;          // world to local
    Vector mirror;           // the mirror direction of the ray
    int noTrace;
    int backSide;
    int doubleSided;
    const FactoredImportance* importance;
    int importanceOn;
    const RenderChannelsInfo* channels;

    // --- BRDFSampler ---
    // light (when rays are traced) passes scaled by the transparency; no diffuse part.
    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override;
    // The table's value for light from dir (flag bit 2), half of it weighted by the power
    // heuristic of probLight against the value itself. Both light colours then pass scaled by
    // the transparency when rays are traced.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    // 0 during the irradiance pre-pass (ray type 3) and on caustic rays (flag 0x20).
    int getNumSamples(const QuilContext& sc, int) override;
    Color getTransparency(const QuilContext&) override { return transparency; }
    // A reflection context (kind 3, flags 0x9002) along the mirror direction; null when
    // nothing is traced.
    QuilContext* getNewContext(QuilContext& sc, int& samplerId, int wanted) override;
    // Draws the reflection direction for sample u (dimensions 1 and 2 of the spawned context
    // give the rest) and its weight; 0 when it falls below the geometric surface.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
    const RenderChannelsInfo* getRenderChannels() override { return channels; }

    // --- BSDFSampler ---
    BRDFSampler* getBRDF(int side) override;

private:
    // The table's value for local view v and light l (black below the horizon or without a
    // build).
    Color tableValue(const Vector& v, const Vector& l) const;
    Color passLight(Color& light) const;
};

}  // namespace QUtils
