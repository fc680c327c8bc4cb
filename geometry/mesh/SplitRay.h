// The ray as the split tests of a face tree's walk copy (TraceNode.h) read it, for the mesh's
// walk and the ray server's static tree alike.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "geometry/mesh/TraceNode.h"

namespace meshtrace {

// Per axis, indexed by a node's kind, then zeros for a leaf (kind 3), whose distance is
// computed as a split's would be and never used (its word, the face count, reads as a
// subnormal float, which costs nothing here).
struct SplitRay {
    double origin[4] = {};
    double invDir[4] = {};
    // All bits of secondNearMask[a] where the second child of a node splitting axis a is the
    // nearer.
    alignas(16) uint64_t secondNearMask[4][2] = {};

    void setAxis(int a, double from, double inverse, bool secondNear) {
        origin[a] = from;
        invDir[a] = inverse;
        secondNearMask[a][0] = secondNearMask[a][1] = secondNear ? ~uint64_t(0) : 0;
    }
    // Where the ray meets the node's split (in the low lane).
    __m128d distanceTo(const TraceNode& node) const {
        const uint32_t a = node.axis();
        const __m128d split = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(&node.split));
        return _mm_mul_sd(_mm_sub_sd(split, _mm_load_sd(&origin[a])), _mm_load_sd(&invDir[a]));
    }
    // All bits set where the node's second child is the nearer.
    __m128d secondNear(const TraceNode& node) const {
        return _mm_load_pd(reinterpret_cast<const double*>(secondNearMask[node.axis()]));
    }
};

}  // namespace meshtrace
