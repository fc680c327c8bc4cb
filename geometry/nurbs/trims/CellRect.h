// A rectangle of the integer grid of the domain cells; x runs in v, y in u.
#pragma once

#include <cstdint>

namespace QUtils {

struct CellRect {
    int32_t x0, y0, x1, y1;
};

}  // namespace QUtils
