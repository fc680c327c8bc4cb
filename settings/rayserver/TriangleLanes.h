// The double-precision triangle test of TriangleHit.h on four triangles at a time (AVX2, four
// double lanes). Each lane computes every step of the single-triangle test with the same
// operations in the same order (no step is fused), so a lane's t, u and v are that test's to the
// bit; comparisons are ordered, so NaN fails and passes them as it does there.
#pragma once

#include <immintrin.h>

#include "qutils/RayServerRecords.h"

#define QUIL_RAYSERVER_AVX2 __attribute__((target("avx2")))

namespace QUtils {
namespace rayserver {

// The ray as the four-lane test reads it.
struct RayLanes {
    __m256d dir[3];
    __m256d origin[3];
    __m256d low;  // the start of the leaf's interval
};

// The lanes' answers: the lanes that hit within (low, hi), and their distances and weights.
struct LaneHits {
    int mask;
    alignas(32) double t[4];
    alignas(32) double u[4];
    alignas(32) double v[4];
};

QUIL_RAYSERVER_AVX2 inline RayLanes rayLanes(const RayServerRay& ray, const double origin[3], double lo) {
    RayLanes lanes;
    lanes.dir[0] = _mm256_set1_pd(ray.dir.x);
    lanes.dir[1] = _mm256_set1_pd(ray.dir.y);
    lanes.dir[2] = _mm256_set1_pd(ray.dir.z);
    for (int k = 0; k < 3; ++k) lanes.origin[k] = _mm256_set1_pd(origin[k]);
    lanes.low = _mm256_set1_pd(lo);
    return lanes;
}

QUIL_RAYSERVER_AVX2 inline __m256d crossLanes(__m256d a1, __m256d b2, __m256d a2, __m256d b1) {
    return _mm256_sub_pd(_mm256_mul_pd(a1, b2), _mm256_mul_pd(a2, b1));
}

// (a0 b0 + a1 b1) + a2 b2, added in the order of the single-triangle test.
QUIL_RAYSERVER_AVX2 inline __m256d dotLanes(const __m256d (&a)[3], const __m256d (&b)[3]) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a[0], b[0]), _mm256_mul_pd(a[1], b[1])),
                         _mm256_mul_pd(a[2], b[2]));
}

// The lanes whose faces the culling bits refuse: a >= 0 faces along the ray, a <= 0 against it.
QUIL_RAYSERVER_AVX2 inline __m256d culledLanes(__m256d a, unsigned culling) {
    if (culling == cullBackFaces) return _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GE_OQ);
    if (culling == cullFrontFaces) return _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_LE_OQ);
    return _mm256_setzero_pd();
}

// The lanes whose weights u, v fall outside the triangle.
QUIL_RAYSERVER_AVX2 inline __m256d outsideLanes(__m256d u, __m256d v) {
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    return _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(u, zero, _CMP_LT_OQ), _mm256_cmp_pd(u, one, _CMP_GT_OQ)),
                        _mm256_or_pd(_mm256_cmp_pd(v, zero, _CMP_LT_OQ),
                                     _mm256_cmp_pd(_mm256_add_pd(u, v), one, _CMP_GT_OQ)));
}

// Tests the lanes of `candidates` (bit i: lane i) of the triangles v0, v0 + e1, v0 + e2 over
// (low, hi) with the culling bits; hits.mask keeps the lanes that hit. A lane after a taken one
// must still be checked against the new hit.
QUIL_RAYSERVER_AVX2 inline void hitLanes(const RayLanes& ray, const __m256d (&v0)[3], const __m256d (&e1)[3],
                                         const __m256d (&e2)[3], unsigned culling, double hi, int candidates,
                                         LaneHits& hits) {
    __m256d q[3];
    for (int k = 0; k < 3; ++k) q[k] = _mm256_sub_pd(v0[k], ray.origin[k]);
    const __m256d n[3] = {crossLanes(e1[1], e2[2], e1[2], e2[1]), crossLanes(e1[2], e2[0], e1[0], e2[2]),
                          crossLanes(e1[0], e2[1], e1[1], e2[0])};
    const __m256d a = dotLanes(n, ray.dir);
    const __m256d t = _mm256_div_pd(dotLanes(n, q), a);
    candidates &= _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(t, ray.low, _CMP_GT_OQ),
                                                   _mm256_cmp_pd(t, _mm256_set1_pd(hi), _CMP_LT_OQ)));
    candidates &= ~_mm256_movemask_pd(culledLanes(a, culling));
    hits.mask = candidates;
    if (!candidates) return;
    const __m256d e2q[3] = {crossLanes(e2[1], q[2], e2[2], q[1]), crossLanes(e2[2], q[0], e2[0], q[2]),
                            crossLanes(e2[0], q[1], e2[1], q[0])};
    const __m256d qe1[3] = {crossLanes(q[1], e1[2], q[2], e1[1]), crossLanes(q[2], e1[0], q[0], e1[2]),
                            crossLanes(q[0], e1[1], q[1], e1[0])};
    const __m256d u = _mm256_div_pd(dotLanes(ray.dir, e2q), a);
    const __m256d v = _mm256_div_pd(dotLanes(ray.dir, qe1), a);
    hits.mask &= ~_mm256_movemask_pd(outsideLanes(u, v));
    if (!hits.mask) return;
    _mm256_store_pd(hits.t, t);
    _mm256_store_pd(hits.u, u);
    _mm256_store_pd(hits.v, v);
}

}  // namespace rayserver
}  // namespace QUtils
