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

// The cosine-weighted direction about unit normal n for the path record's values r1, r2 (the
// fallback where a vertex's material gives no sample). density is the direction's density per
// solid angle in units where the uniform hemisphere is 1: 2 sqrt(r1), twice its cosine.
Vector cosineFallbackDirection(const Vector& n, float r1, float r2, float& density);

// A ray differential d reflected the way the path turned from incoming to outgoing: about the
// half vector h = normalize(outgoing - incoming) (left as it is when shorter than 1e-6).
Vector reflectDifferential(const Vector& d, const Vector& incoming, const Vector& outgoing);

// Returns the vertices' BSDF samplers and owned contexts, last vertex first. The start context
// is its maker's to release (the worker's camera context lives as long as the worker).
void releaseSubpath(GISubpath& path);

}  // namespace QUtils
