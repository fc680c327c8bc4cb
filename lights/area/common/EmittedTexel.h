// What an area light emits for a colour its texture gives. A component that is not finite or
// lies below 0 emits nothing: one such texel would otherwise make the light's average colour,
// and with it every sample, infinite or NaN, or send light backwards.
#pragma once

#include <cfloat>

#include "qutils/Types.h"

namespace QUtils {

inline float emittedComponent(float x) { return x > 0.0f && x <= FLT_MAX ? x : 0.0f; }

inline Color emittedTexel(const Color& c) {
    return Color(emittedComponent(c.r), emittedComponent(c.g), emittedComponent(c.b));
}

}  // namespace QUtils
