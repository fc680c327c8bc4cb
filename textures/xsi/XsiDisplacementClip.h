// The clip of the XSI displacement nodes: a value above "max_displacement" becomes that value,
// unless "max_displacement" is -1 (no clip).
#pragma once

inline float clippedDisplacement(float v, float maxDisplacement) {
    return maxDisplacement != -1.0f && v > maxDisplacement ? maxDisplacement : v;
}
