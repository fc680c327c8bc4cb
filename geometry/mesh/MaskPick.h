// Choosing between two values without a branch, for tree walks whose choices are as good as
// random from one node to the next.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace QUtils {

// a when choose is set, else b, by masks: g++ would otherwise branch on the choice.
template <class T>
inline T pick(bool choose, T a, T b) {
    static_assert(sizeof(T) == sizeof(uint64_t), "picked as 64 bits");
    uint64_t bitsA, bitsB;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    const uint64_t mask = uint64_t(0) - uint64_t(choose);
    const uint64_t bits = bitsB ^ ((bitsA ^ bitsB) & mask);
    T out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// a where mask is set, else b, lane by lane: a pick between doubles kept in SSE registers, by
// the mask their comparison left there.
inline __m128d select(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

}  // namespace QUtils
