// Texels that an area light's texture may give with a component that is not finite or lies
// below 0, and what the light emits for each at intensity 2: nothing for that component, the
// others doubled.
#pragma once

#include <limits>
#include <vector>

#include "qutils/Types.h"

namespace arealighttest {

struct BadTexelCase {
    const char* name;
    QUtils::Color texel, emitted;
};

inline std::vector<BadTexelCase> badTexelCases() {
    using QUtils::Color;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    return {
        {"NaN", Color(nan, 0.5f, 1.0f), Color(0.0f, 1.0f, 2.0f)},
        {"infinite", Color(0.5f, inf, 1.0f), Color(1.0f, 0.0f, 2.0f)},
        {"negative", Color(0.5f, 1.0f, -3.0f), Color(1.0f, 2.0f, 0.0f)},
        {"-infinite", Color(-inf, 0.25f, 0.5f), Color(0.0f, 0.5f, 1.0f)},
    };
}

}  // namespace arealighttest
