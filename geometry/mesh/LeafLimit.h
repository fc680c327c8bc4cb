// The conversion of a tree's leaf limit, worked out in single precision from a level and a
// leaf factor that a scene sets, to the int that face counts are compared with.
#pragma once

#include <climits>

namespace QUtils {

// The limit truncated toward zero; INT_MAX past int's range upward or when NaN (every node is
// a leaf), INT_MIN past it downward (no node is a leaf by its count).
inline int leafLimitToInt(float limit) {
    if (!(limit < static_cast<float>(INT_MAX))) return INT_MAX;
    if (!(limit > static_cast<float>(INT_MIN))) return INT_MIN;
    return static_cast<int>(limit);
}

}  // namespace QUtils
