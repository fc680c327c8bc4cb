/*
 * Blends a traced reflection with the environment over the last stretch before the dimming
 * distance.
 */
#include "materials/main/core/DistanceDimming.h"

#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

Color environmentSeen(QuilContext& sc) {
    if (sc.renderer)
        sc.renderer->evalEnvironment(sc);
    else
        sc.evalEnvironment();
    return sc.mtlResult.color;
}

Color dimTowardsEnvironment(QuilContext& traced, const Color& colour, float distance, float falloff) {
    const double span = double(falloff) * distance;
    // The span test also keeps the division below from a zero divisor.
    if ((traced.hitKind & 3) == 0 || traced.hitDistance <= distance - span || span <= 1e-6) return colour;
    // Distance 10, falloff 0.5 and a hit at 8 give span 5 and g 0.4.
    const float g = float((distance - traced.hitDistance) / span);
    return colour * g + environmentSeen(traced) * (1.0f - g);
}

}  // namespace QUtils
