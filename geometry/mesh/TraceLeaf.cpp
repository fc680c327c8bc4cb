#include "geometry/mesh/TraceLeaf.h"

#include <immintrin.h>

namespace meshtrace {

namespace {

// The lanes of a quad that hold faces of a leaf whose faces lie in the quad's lanes from
// `from` (up to 3; negative for a quad after the leaf's first) up to, not including, `to`.
inline int usedLanes(int from, int to) {
    const int upTo = to >= FaceQuad::lanes ? 0xF : (1 << to) - 1;
    return from > 0 ? upTo & (0xF << from) : upTo;
}

// One quad's lanes as computed together, for the hits to be taken one lane after another.
struct QuadLanes {
    alignas(32) double s[4];
    alignas(32) double D[4];
    alignas(16) float u[4];
    alignas(16) float v[4];
};

// Takes the hits among the candidates (lanes whose weights lie inside the face), in lane order.
// `open` says which lanes passed the interval check with hi as it stood for all of them; once a
// lane has taken a hit, the following lanes redo that check with the new hi, as the test of
// one face after another would.
// q holds s and D of the lanes; their weights u and v are stored here.
inline void takeHits(const TraceRay& ray, QuadLanes& q, __m128 u, __m128 v, const int32_t* face, int candidates,
                     int open, double lo, double& hi, ClosestHit& best) {
    _mm_store_ps(q.u, u);
    _mm_store_ps(q.v, v);
    bool moved = false;
    for (int lane = 0; lane < FaceQuad::lanes; ++lane) {
        if (!(candidates >> lane & 1))
            continue;
        const double s = q.s[lane], D = q.D[lane];
        if (moved ? (s - lo * D) * (s - hi * D) >= 0.0 : !(open >> lane & 1))
            continue;
        const uint32_t id = static_cast<uint32_t>(face[lane]) ^ ray.instanceBits;
        if (id == ray.skipID)
            continue;
        hi = s / D;
        best.distance = hi;
        best.face = face[lane];
        best.u = q.u[lane];
        best.v = q.v[lane];
        best.id = id;
        moved = true;
    }
}

// The weight tests in single precision, exactly as written for one face: u^2 <= u and
// (v - 1 + u) v <= 0.
inline int weightsInside(__m128 u, __m128 v) {
    const __m128 uInside = _mm_cmple_ps(_mm_mul_ps(u, u), u);
    const __m128 vInside = _mm_cmple_ps(_mm_mul_ps(_mm_add_ps(_mm_sub_ps(v, _mm_set1_ps(1.0f)), u), v), _mm_setzero_ps());
    return _mm_movemask_ps(_mm_and_ps(uInside, vInside));
}

// Two floats of a quad, widened to double (read as one 64-bit load).
inline __m128d widen2(const float* lanes) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes))));
}

// Lanes half * 2 and half * 2 + 1 of a quad with SSE2. Both lanes are computed whatever their
// interval check says, as a branch on it would be mispredicted about half of the time.
inline void testHalf(const TraceRay& ray, const __m128d (&d)[3], const __m128d (&o)[3], const FaceQuad& quad,
                     int half, int used, double lo, double& hi, ClosestHit& best) {
    const int at = 2 * half;
    const __m128d e1[3] = {widen2(quad.e1[0] + at), widen2(quad.e1[1] + at), widen2(quad.e1[2] + at)};
    const __m128d e2[3] = {widen2(quad.e2[0] + at), widen2(quad.e2[1] + at), widen2(quad.e2[2] + at)};
    const __m128d n[3] = {_mm_sub_pd(_mm_mul_pd(e1[1], e2[2]), _mm_mul_pd(e1[2], e2[1])),
                          _mm_sub_pd(_mm_mul_pd(e1[2], e2[0]), _mm_mul_pd(e1[0], e2[2])),
                          _mm_sub_pd(_mm_mul_pd(e1[0], e2[1]), _mm_mul_pd(e1[1], e2[0]))};
    const __m128d D = _mm_add_pd(_mm_add_pd(_mm_mul_pd(n[0], d[0]), _mm_mul_pd(n[1], d[1])), _mm_mul_pd(n[2], d[2]));
    const __m128d B[3] = {_mm_sub_pd(widen2(quad.p0[0] + at), o[0]), _mm_sub_pd(widen2(quad.p0[1] + at), o[1]),
                          _mm_sub_pd(widen2(quad.p0[2] + at), o[2])};
    const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(n[0], B[0]), _mm_mul_pd(n[1], B[1])), _mm_mul_pd(n[2], B[2]));
    const __m128d between = _mm_mul_pd(_mm_sub_pd(s, _mm_mul_pd(_mm_set1_pd(lo), D)),
                                       _mm_sub_pd(s, _mm_mul_pd(_mm_set1_pd(hi), D)));
    const int open = _mm_movemask_pd(_mm_cmpnge_pd(between, _mm_setzero_pd()));
    const __m128d c[3] = {_mm_sub_pd(_mm_mul_pd(B[1], d[2]), _mm_mul_pd(B[2], d[1])),
                          _mm_sub_pd(_mm_mul_pd(B[2], d[0]), _mm_mul_pd(B[0], d[2])),
                          _mm_sub_pd(_mm_mul_pd(B[0], d[1]), _mm_mul_pd(B[1], d[0]))};
    const __m128d e2c = _mm_add_pd(_mm_add_pd(_mm_mul_pd(e2[0], c[0]), _mm_mul_pd(e2[1], c[1])), _mm_mul_pd(e2[2], c[2]));
    const __m128d e1c = _mm_add_pd(_mm_add_pd(_mm_mul_pd(e1[0], c[0]), _mm_mul_pd(e1[1], c[1])), _mm_mul_pd(e1[2], c[2]));
    const __m128 u = _mm_cvtpd_ps(_mm_div_pd(e2c, D));
    const __m128 v = _mm_cvtpd_ps(_mm_div_pd(_mm_xor_pd(e1c, _mm_set1_pd(-0.0)), D));
    const int candidates = weightsInside(u, v) & (used >> at) & 3;
    if (!(candidates & open))
        return;  // neither lane hits, so hi stays as both lanes were tested with
    QuadLanes lanes;
    _mm_store_pd(lanes.s, s);
    _mm_store_pd(lanes.D, D);
    takeHits(ray, lanes, u, v, quad.face + at, candidates, open, lo, hi, best);
}

}  // namespace

void testLeafSse2(const TraceRay& ray, const FaceQuad* quads, int firstLane, int count, double lo, double hi,
                  ClosestHit& best) {
    const __m128d d[3] = {_mm_set1_pd(ray.dir[0]), _mm_set1_pd(ray.dir[1]), _mm_set1_pd(ray.dir[2])};
    const __m128d o[3] = {_mm_set1_pd(ray.origin[0]), _mm_set1_pd(ray.origin[1]), _mm_set1_pd(ray.origin[2])};
    const int end = firstLane + count;
    for (int lane = 0; lane < end; lane += FaceQuad::lanes, ++quads) {
        const int used = usedLanes(firstLane - lane, end - lane);
        if (used & 3)
            testHalf(ray, d, o, *quads, 0, used, lo, hi, best);
        if (used >> 2)
            testHalf(ray, d, o, *quads, 1, used, lo, hi, best);
    }
}

#define QUIL_AVX2 __attribute__((target("avx2,fma")))

namespace {
QUIL_AVX2 inline __m256d widen4(const float* lanes) { return _mm256_cvtps_pd(_mm_load_ps(lanes)); }
}  // namespace

// The four lanes of each quad at once, computed as testHalf computes two.
QUIL_AVX2 void testLeafAvx2(const TraceRay& ray, const FaceQuad* quads, int firstLane, int count, double lo,
                            double hi, ClosestHit& best) {
    const __m256d d[3] = {_mm256_set1_pd(ray.dir[0]), _mm256_set1_pd(ray.dir[1]), _mm256_set1_pd(ray.dir[2])};
    const __m256d o[3] = {_mm256_set1_pd(ray.origin[0]), _mm256_set1_pd(ray.origin[1]),
                          _mm256_set1_pd(ray.origin[2])};
    const __m256d low = _mm256_set1_pd(lo);
    const int end = firstLane + count;
    for (int lane = 0; lane < end; lane += FaceQuad::lanes, ++quads) {
        const FaceQuad& quad = *quads;
        const __m256d e1[3] = {widen4(quad.e1[0]), widen4(quad.e1[1]), widen4(quad.e1[2])};
        const __m256d e2[3] = {widen4(quad.e2[0]), widen4(quad.e2[1]), widen4(quad.e2[2])};
        // The products of two single-precision edges are exact in double, so fusing one of them
        // into the difference rounds that difference once, as the separate steps do.
        const __m256d n[3] = {_mm256_fmsub_pd(e1[1], e2[2], _mm256_mul_pd(e1[2], e2[1])),
                              _mm256_fmsub_pd(e1[2], e2[0], _mm256_mul_pd(e1[0], e2[2])),
                              _mm256_fmsub_pd(e1[0], e2[1], _mm256_mul_pd(e1[1], e2[0]))};
        const __m256d D = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(n[0], d[0]), _mm256_mul_pd(n[1], d[1])),
                                        _mm256_mul_pd(n[2], d[2]));
        const __m256d B[3] = {_mm256_sub_pd(widen4(quad.p0[0]), o[0]), _mm256_sub_pd(widen4(quad.p0[1]), o[1]),
                              _mm256_sub_pd(widen4(quad.p0[2]), o[2])};
        const __m256d s = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(n[0], B[0]), _mm256_mul_pd(n[1], B[1])),
                                        _mm256_mul_pd(n[2], B[2]));
        const __m256d between = _mm256_mul_pd(_mm256_sub_pd(s, _mm256_mul_pd(low, D)),
                                              _mm256_sub_pd(s, _mm256_mul_pd(_mm256_set1_pd(hi), D)));
        const int open = _mm256_movemask_pd(_mm256_cmp_pd(between, _mm256_setzero_pd(), _CMP_NGE_UQ));
        const __m256d c[3] = {_mm256_sub_pd(_mm256_mul_pd(B[1], d[2]), _mm256_mul_pd(B[2], d[1])),
                              _mm256_sub_pd(_mm256_mul_pd(B[2], d[0]), _mm256_mul_pd(B[0], d[2])),
                              _mm256_sub_pd(_mm256_mul_pd(B[0], d[1]), _mm256_mul_pd(B[1], d[0]))};
        const __m256d e2c = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(e2[0], c[0]), _mm256_mul_pd(e2[1], c[1])),
                                          _mm256_mul_pd(e2[2], c[2]));
        const __m256d e1c = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(e1[0], c[0]), _mm256_mul_pd(e1[1], c[1])),
                                          _mm256_mul_pd(e1[2], c[2]));
        const __m128 u = _mm256_cvtpd_ps(_mm256_div_pd(e2c, D));
        const __m128 v = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_xor_pd(e1c, _mm256_set1_pd(-0.0)), D));
        const int candidates = weightsInside(u, v) & usedLanes(firstLane - lane, end - lane);
        if (!(candidates & open))
            continue;  // no lane hits, so hi stays as all lanes were tested with
        QuadLanes lanes;
        _mm256_store_pd(lanes.s, s);
        _mm256_store_pd(lanes.D, D);
        takeHits(ray, lanes, u, v, quad.face, candidates, open, lo, hi, best);
    }
}

#undef QUIL_AVX2

namespace {
const bool hasAvx2Fma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}();
}  // namespace

bool processorHasAvx2Fma() { return hasAvx2Fma; }

void testLeaf(const TraceRay& ray, const FaceQuad* quads, int firstLane, int count, double lo, double hi,
              ClosestHit& best) {
    if (hasAvx2Fma)
        testLeafAvx2(ray, quads, firstLane, count, lo, hi, best);
    else
        testLeafSse2(ray, quads, firstLane, count, lo, hi, best);
}

}  // namespace meshtrace
