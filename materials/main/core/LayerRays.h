// What the layers of the layered BRDF share when they hand the core a context to sample: the
// ray written into a new context, the cut-off against the path weight, and when glossy rays
// count as GI rays.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

// Refraction stops at this ray depth, whatever refract_depth says.
constexpr int maxRefractionDepth = 150;

// With a hit record in newContext (the spawn keeps its parent's): the ray from newContext's own
// origin along unit dir over [0, end], not hitting the record's surface. Without a record
// nothing is written.
void writeLayerRay(QuilContext& newContext, const Vector& dir, double end);

// True when the layer is not worth a ray: cutoff >= (weight . filter) / 3.
bool belowCutoff(float cutoff, const Color& weight, const Color& filter);

// Glossy rays are GI rays when glossyRaysAsGI is nonzero and either 2 or the parent already is
// past a GI bounce.
bool glossyCountsAsGI(int glossyRaysAsGI, const QuilContext& sc);

// A glossy layer context: its flags or-ed with extra, 0x200 without caustics (caustics 0), and
// as a GI ray (glossyCountsAsGI) its GI depth one more and flag 0x10.
void addGlossyFlags(QuilContext& spawned, const QuilContext& sc, int extra, int caustics, int glossyRaysAsGI);

// Per channel max(0, 1 - c): the light a layer of colour c lets through.
Color passedLight(const Color& c);

}  // namespace QUtils
