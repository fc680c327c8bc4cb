// Operations on the subpaths of a path sample: the layer a layered material's vertex samples,
// and the release of a subpath's BSDFs and contexts.
#pragma once

#include "gi/engine/GIPathVertex.h"

namespace QUtils {

// Picks the leaf layer of brdf that layer number u falls in. Each layer's share of the
// stack is what it reflects of the light the layers above pass; u is rescaled into the chosen
// layer's share so that nested stacks pick with the same number. Answers the leaf (brdf itself
// without sub-BRDFs; null when u falls past every layer), its weight and the probability with
// which it was chosen.
BRDFSampler* pickLayer(BRDFSampler* brdf, float& u, const QuilContext& sc, Color& weight, float& probability);

// Returns the vertices' BSDF samplers and owned contexts, last vertex first. The start context
// is its maker's to release (the worker's camera context lives as long as the worker).
void releaseSubpath(GISubpath& path);

}  // namespace QUtils
