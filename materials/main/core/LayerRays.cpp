/*
 * Prepares spawned contexts for the layers and decides whether a layer is worth a ray, comparing
 * the cut-off with the mean of the filtered weight.
 */
#include "materials/main/core/LayerRays.h"

#include <algorithm>

#include "qutils/QuilContext.h"

namespace QUtils {

void writeLayerRay(QuilContext& newContext, const Vector& dir, double end) {
    // The record is dereferenced below for its hitID, so this test must stay first.
    if (!newContext.rayResult) return;
    newContext.setRay(newContext.rayOrigin, dir, dir, 0.0, end);
    newContext.skipTag = newContext.rayResult->hitID;
}

bool belowCutoff(float cutoff, const Color& weight, const Color& filter) {
    return cutoff >= (weight.r * filter.r + weight.g * filter.g + weight.b * filter.b) / 3.0f;
}

bool glossyCountsAsGI(int glossyRaysAsGI, const QuilContext& sc) {
    return glossyRaysAsGI != 0 && (glossyRaysAsGI == 2 || sc.giDepth > 0);
}

void addGlossyFlags(QuilContext& spawned, const QuilContext& sc, int extra, int caustics, int glossyRaysAsGI) {
    spawned.rayFlags |= extra;
    if (caustics == 0) spawned.rayFlags |= 0x200;
    if (glossyCountsAsGI(glossyRaysAsGI, sc)) {
        // The depth is raised in the spawned context alone; the test above reads the parent's.
        ++spawned.giDepth;
        spawned.rayFlags |= QuilContext::RAY_GI;
    }
}

Color passedLight(const Color& c) {
    // A channel of 1.2 passes 0 instead of -0.2.
    return Color(std::max(0.0f, 1.0f - c.r), std::max(0.0f, 1.0f - c.g), std::max(0.0f, 1.0f - c.b));
}

}  // namespace QUtils
