// Operations on the subpaths of a path sample: the layer a layered material's vertex samples,
// and the release of a subpath's BSDFs and contexts.
#pragma once

#include "gi/engine/GIPathVertex.h"

namespace QUtils {

class GIRandom;
class LightSampler;
class QuilRenderer;

// How extendSubpath grows a subpath.
struct GIExtension {
    QuilRenderer* renderer;  // traces the rays and evaluates the environment
    GIRandom& random;        // layer numbers and transparency draws
    bool isLight;            // a light subpath (else a camera subpath)
    int maxLength;           // vertices the subpath may reach
    LightInterface* light;   // camera subpaths: the light of the direct-light estimates (or null)
};

// Surfaces passed by their transparency on one segment before the subpath ends there: draws
// that keep passing (a ray caught between coincident transparent surfaces) would else never
// end.
constexpr int GI_MAX_TRANSPARENT_PASSES = 1000;

// Grows the subpath from its last vertex hit by hit: each hit makes a vertex with the
// material's chosen layer and sampled direction (or the cosine fallback), camera vertices get
// a direct-light estimate, and the path survives each vertex with the probability of its
// average weight (one termination number per subpath). An emitter hit ends the subpath with an
// emitter vertex; a ray that leaves the scene ends it with an escape vertex (counted on camera
// subpaths only). Every vertex from index 1 owns the context that found it. Answers 1.
int extendSubpath(GISubpath& path, QuilContext& start, const GIExtension& how);

// The direct-light estimate at camera vertex v (context sc, chosen layer f) through one sample
// of the light's sampler: f's evaluation for the sample's light colours (0 when the light gives
// no sample); the sample's point, normal and densities go into v.
Color directLight(LightSampler& sampler, QuilContext& sc, BRDFSampler& f, GIPathVertex& v);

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
