// The scheme that the Ward, Blinn and Phong policies share: a lobe sample writes a reflected
// direction and its probability into a new context, then edge handling keeps the direction
// above the surface, the direction differentials are mirrored, and the ray is written with its
// distance range. As an integrand, a policy traces that ray and dims it towards the environment.
#pragma once

#include "materials/main/core/ReflectionSamplerBase.h"
#include "qutils/QuilContext.h"

namespace QUtils {

class GlossyReflectionSampler : public ReflectionSamplerBase {
public:
    int fixDarkEdges = 0;  // mirror directions below the geometric surface back above it
    int dimOn = 0;
    float dimDistance = 0.0f;
    float dimFalloff = 0.0f;

protected:
    // With fixDarkEdges: r below the geometric plane (r.gnormal < 0) is mirrored above it;
    // true when it was.
    bool mirrorAboveGeometry(Vector& r) const;
    // Without fixDarkEdges: soften > 0 folds r above the shading and then the geometric plane
    // (true); soften 0 rejects r when it is not clearly on the viewer's side of both (false).
    bool softenOrReject(Vector& r) const;
    // Mirrors the context's direction differentials about r - rayDir and writes the ray along
    // r from newContext's origin over [0, dimDistance when dimOn, else 1e18]. Answers 1.
    float writeSample(const QuilContext& context, QuilContext& newContext, const Vector& r) const;
    // The integrand's sample after sampleDirection answered weight: black for 0, else the
    // traced colour, dimmed when dimOn, added to the sum and multiplied by the layer colour.
    Color traceSample(QuilContext& spawned, float weight);
};

// A policy over its lobe L, which supplies the lobe sample
//   float sampleLobe(const Vector& d, float u1, float u2, Vector& r) const
// (r for view d and random numbers u1, u2; answers r's first probability) and
//   float probability(const Vector& d, const Vector& r) const
// (the model's probability of a given reflected direction, for mirrored samples).
template <class L>
class GlossyLobeSampler : public GlossyReflectionSampler {
public:
    // Writes a reflected direction for u1 and newContext's sampling value 1 into newContext:
    // its probability, then edge handling (a mirrored direction takes probability(d, r)) and
    // the ray. Answers 1, or 0 when edge handling rejects the direction.
    float sampleDirection(const QuilContext& context, QuilContext& newContext, float u1, int unused) {
        const L& lobe = static_cast<const L&>(*this);
        const Vector& d = context.rayDir;
        Vector r;
        newContext.rayProbability = lobe.sampleLobe(d, u1, BRDFSampler::getDMCParam(newContext, 1), r);
        if (fixDarkEdges) {
            if (mirrorAboveGeometry(r)) newContext.rayProbability = lobe.probability(d, r);
        } else if (!softenOrReject(r)) {
            return 0.0f;
        }
        return writeSample(context, newContext, r);
    }

    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int) override {
        result = traceSample(spawned, sampleDirection(sc, spawned, u, 0));
    }
};

}  // namespace QUtils
