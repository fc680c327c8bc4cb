// The marches through a stretch of non-uniform fog: the stepped march over a grid of steps with
// texture sub-samples, the single-sample march that stops the ray at one free-path point, the
// free-path search they share with shadow rays, the fade-out factor near the fog's edges and
// the averaged fog colour of a step. They move the spawned context's hit point to every point
// where a texture is read; nothing here allocates.
#pragma once

#include "qutils/IntersectionData.h"
#include "qutils/QuilContext.h"
#include "volumes/fog/FogParams.h"

namespace fog {

// One stretch being marched: the calling and the spawned context, the fog, the segment as the
// shading call received it (fading without gizmos measures from its ends), the owner's shade
// data and instance for the hit records, and the spawned context's current hit record.
struct Stretch {
    Stretch(QUtils::QuilContext& rc, QUtils::QuilContext& spawned, const FogParams& params, const QUtils::Vector& start,
            const QUtils::Vector& end)
        : rc(rc), spawned(spawned), params(params), segmentStart(start), segmentEnd(end) {}

    QUtils::QuilContext& rc;
    QUtils::QuilContext& spawned;
    const FogParams& params;
    QUtils::Vector segmentStart, segmentEnd;
    PluginBase* ownerShadeData = nullptr;
    PluginBase* ownerInstance = nullptr;
    QUtils::IntersectionData hit;
};

// step_size as the marches use it: a step not above 1e-6 (or NaN) counts as 1e-6.
float stepLength(const FogParams& params);

// Adds to colour and multiplies transparency over [a, b]; with singleStep the stretch is one
// step. origin is the ray origin the step grid is aligned to.
void marchSteps(Stretch& st, const QUtils::Vector& origin, const QUtils::Vector& a, const QUtils::Vector& b,
                bool singleStep, QUtils::Color& colour, QUtils::Color& transparency);
// Sets colour and transparency over [a, b] from one free-path sample.
void marchSingleSample(Stretch& st, const QUtils::Vector& a, const QUtils::Vector& b, QUtils::Color& colour,
                       QUtils::Color& transparency);
// Walks [a, b] in steps (sample at fraction jitter of each) until the transmittance falls to
// threshold: returns the transmittance reached, and the point where it fell when found.
float findScatterPoint(Stretch& st, const QUtils::Vector& a, const QUtils::Vector& b, float jitter, float threshold,
                       QUtils::Vector& point, bool& found);
// The fade-out factor in [0, 1] at p.
float fadeFactorAt(Stretch& st, const QUtils::Vector& p);
// The colour texture averaged over the sub-samples of fractions [lower, upper] of [a, b]
// (constant without a texture).
QUtils::Color averageStepColor(Stretch& st, QUtils::TextureInterface* texture, const QUtils::Vector& a,
                               const QUtils::Vector& b, float lower, float upper, int count, float jitter,
                               const QUtils::Color& constant, float weight);
// Moves the spawned context's hit point to p (both copies, the distance along its ray, the two
// per-point updates).
void moveHitPoint(QUtils::QuilContext& sc, const QUtils::Vector& p);

}  // namespace fog
