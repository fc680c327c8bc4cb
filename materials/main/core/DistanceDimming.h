// Distance dimming of reflections: a traced reflection that hits something farther than
// distance - falloff * distance fades towards the environment seen along its ray, reaching the
// environment at distance.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

// The colour a reflection ray brings back, given what the traced context met: unchanged when it
// hit nothing (hit kind, low two bits, 0), when its hit distance t is at most
// distance - falloff * distance, or when falloff * distance <= 1e-6; otherwise
// colour * g + environment * (1 - g) with g = (distance - t) / (falloff * distance), not
// clamped. The environment is the renderer's for the traced context (left in its
// mtlResult.color).
Color dimTowardsEnvironment(QuilContext& traced, const Color& colour, float distance, float falloff);

// The renderer's environment evaluation for a context's ray; the colour also stays in its
// mtlResult.color. Without a renderer the context's own lookup.
Color environmentSeen(QuilContext& sc);

}  // namespace QUtils
