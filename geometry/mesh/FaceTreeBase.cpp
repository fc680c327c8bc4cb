/*
 * Pads a tree's root box and supplies the two tests, leaf size and duplicated records, that stop a
 * node from splitting.
 */
#include "geometry/mesh/FaceTreeBase.h"

#include <cmath>

#include "geometry/mesh/LeafLimit.h"

namespace QUtils {

void enlargeTreeBox(TreeBox& box) {
    for (int k = 0; k < 3; ++k) {
        int exponent = 0;
        std::frexp(box.bmin[k], &exponent);
        // A side at 1.0 has exponent 1 and moves out by 2^-12.
        box.bmin[k] -= std::ldexp(1.0f, exponent - 13);
        std::frexp(box.bmax[k], &exponent);
        box.bmax[k] += std::ldexp(1.0f, exponent - 13);
    }
}

int FaceTreeBase::leafLimit(int level) const {
    float limit;
    if (2 * level < maxDepth) {
        limit = static_cast<float>(level) * leafFactor + 1.0f;
    } else {
        // Meets the linear branch at half depth: with maxDepth 60, level 30 gives 30 * 1, level 40
        // gives 40 * 11.
        const long long growth = static_cast<long long>(level) * (level - maxDepth / 2 + 1);
        limit = static_cast<float>(growth) * leafFactor + 1.0f;
    }
    return leafLimitToInt(limit);
}

bool FaceTreeBase::duplicatesTooMany(int reaching, int count, int level) const {
    // Level 30 of 60 gives 5, so 100 records refuse a split from 167 reaching.
    const float allowedShare = static_cast<float>(level * -4) / static_cast<float>(maxDepth) + 7.0f;
    return static_cast<float>(reaching) >= static_cast<float>(count) * allowedShare / 3.0f;
}

}  // namespace QUtils
