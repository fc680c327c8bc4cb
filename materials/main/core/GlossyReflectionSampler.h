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
    // Edge handling and the ray after the lobe sample r (whose probability newContext already
    // holds): with fixDarkEdges a direction mirrored above the surface takes the model's
    // probability second(r); a rejected direction answers 0, a written one 1.
    template <class SecondProbability>
    float finishSample(const QuilContext& context, QuilContext& newContext, Vector r, SecondProbability second) const {
        if (fixDarkEdges) {
            if (mirrorAboveGeometry(r)) newContext.rayProbability = second(r);
        } else if (!softenOrReject(r)) {
            return 0.0f;
        }
        return writeSample(context, newContext, r);
    }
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

}  // namespace QUtils
