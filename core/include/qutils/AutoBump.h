// The core's automatic bump: a bump vector for a texture, from how its value changes across
// the shading point's footprint.
//
// Stand-in rule (the real core's filtering is its own matter):
// - f is the intensity (r + g + b) / 3 of a colour texture, or a float texture's value;
// - f is evaluated at the shading point (f0) and at the point moved by each position
//   differential dPdx (f1) and dPdy (f2). When the context has a hit triangle (its ray result),
//   the corner weights move with the point, so textures mapped through the surface see the move;
// - g is the gradient of f in the plane of dPdx and dPdy: g = a dPdx + b dPdy with
//   g . dPdx = f1 - f0 and g . dPdy = f2 - f0;
// - the result is g x n, n the context's unit shading normal (bumpedNormal), so that a normal N
//   bumped as N + N x (-s result) becomes N - s g: it tilts away from rising values.
// The result is zero when the differentials span no plane, and for a texture whose value does
// not change (a constant texture). The context is restored afterwards, except its shading stamp,
// which has moved on so that no result cache answers for a moved point.
#pragma once

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class TextureInterface;
class TextureFloatInterface;

// flags: 0 (no other value is defined).
QUIL_API Vector getAutoBump(QuilContext& rc, TextureInterface* texture, int flags);
QUIL_API Vector getAutoBump(QuilContext& rc, TextureFloatInterface* texture, int flags);

}  // namespace QUtils
