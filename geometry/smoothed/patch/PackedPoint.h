// Points held in SSE registers while the tangent rules sum them: x, y and z side by side in one
// register (a pair in two), so each sum or product is one instruction instead of a packed
// half and a scalar part. Every lane takes the single-precision steps of the Vector
// operators in their order, so the results are the same to the last bit.
#pragma once

#include <xmmintrin.h>

#include "geometry/smoothed/patch/VectorPair.h"

namespace QUtils {
namespace subdiv {

struct PackedVector {
    __m128 lanes;  // x, y, z and an unused lane

    PackedVector() : lanes(_mm_setzero_ps()) {}
    explicit PackedVector(__m128 lanes) : lanes(lanes) {}

    PackedVector& operator+=(const PackedVector& b) {
        lanes = _mm_add_ps(lanes, b.lanes);
        return *this;
    }
};

// A weight in every lane, broadcast once for the many points that it weighs.
struct LaneWeight {
    __m128 lanes;

    LaneWeight() : lanes(_mm_setzero_ps()) {}
    explicit LaneWeight(float w) : lanes(_mm_set1_ps(w)) {}
};

inline PackedVector operator+(const PackedVector& a, const PackedVector& b) { return PackedVector(_mm_add_ps(a.lanes, b.lanes)); }
inline PackedVector operator*(const PackedVector& a, float s) { return PackedVector(_mm_mul_ps(a.lanes, _mm_set1_ps(s))); }
inline PackedVector operator*(const PackedVector& a, const LaneWeight& w) { return PackedVector(_mm_mul_ps(a.lanes, w.lanes)); }

struct PackedPair {
    PackedVector first;
    PackedVector second;

    PackedPair& operator+=(const PackedPair& b) {
        first += b.first;
        second += b.second;
        return *this;
    }
};

inline PackedPair operator+(const PackedPair& a, const PackedPair& b) { return PackedPair{a.first + b.first, a.second + b.second}; }
inline PackedPair operator*(const PackedPair& a, float s) { return PackedPair{a.first * s, a.second * s}; }
inline PackedPair operator*(const PackedPair& a, const LaneWeight& w) { return PackedPair{a.first * w, a.second * w}; }

// Loads read the three floats only and stores write them only: the neighbours in memory
// are left alone.
inline PackedVector pack(const Vector& p) {
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p.x));
    return PackedVector(_mm_movelh_ps(xy, _mm_load_ss(&p.z)));
}
inline PackedPair pack(const VectorPair& p) { return PackedPair{pack(p.first), pack(p.second)}; }

inline void unpack(const PackedVector& v, Vector& out) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), v.lanes);
    _mm_store_ss(&out.z, _mm_movehl_ps(v.lanes, v.lanes));
}
inline void unpack(const PackedPair& v, VectorPair& out) {
    unpack(v.first, out.first);
    unpack(v.second, out.second);
}

template <class T>
struct Packed;
template <>
struct Packed<Vector> {
    typedef PackedVector Type;
};
template <>
struct Packed<VectorPair> {
    typedef PackedPair Type;
};

}  // namespace subdiv
}  // namespace QUtils
