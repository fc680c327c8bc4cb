#include "settings/rayserver/PackedTriangleLeaves.h"

#include <immintrin.h>

#include <new>
#include <vector>

#include "geometry/mesh/TraceLeaf.h"
#include "settings/rayserver/TriangleHit.h"

namespace QUtils {

namespace {

typedef PackedTriangleLeaves::Quad Quad;
constexpr std::align_val_t blockAlignment{alignof(Quad)};

size_t quadCount(int triangles) { return (static_cast<size_t>(triangles) + Quad::lanes - 1) / Quad::lanes; }

// A leaf's block: its quads, then its list rounded up to keep the next block aligned.
size_t blockBytes(int triangles) {
    const size_t list = static_cast<size_t>(triangles) * sizeof(SimpleStaticTriangle*);
    return quadCount(triangles) * sizeof(Quad) + (list + alignof(Quad) - 1) / alignof(Quad) * alignof(Quad);
}

std::vector<SDTreeNode*> leavesUnder(SDTreeNode* root) {
    std::vector<SDTreeNode*> leaves, waiting{root};
    while (!waiting.empty()) {
        SDTreeNode* node = waiting.back();
        waiting.pop_back();
        if (node->isLeaf()) {
            if (node->count > 0) leaves.push_back(node);
            continue;
        }
        waiting.push_back(node->children());
        waiting.push_back(node->children() + 1);
    }
    return leaves;
}

// Writes the leaf's block at block and relinks the leaf to the list in it.
void packLeaf(SDTreeNode& leaf, unsigned char* block) {
    const int count = leaf.count;
    SimpleStaticTriangle* const* triangles = static_cast<SimpleStaticTriangle* const*>(leaf.refs());
    auto* quads = reinterpret_cast<Quad*>(block);
    new (quads + quadCount(count) - 1) Quad();  // the lanes after the last triangle stay zero
    auto** list = reinterpret_cast<SimpleStaticTriangle**>(block + quadCount(count) * sizeof(Quad));
    for (int i = 0; i < count; ++i) list[i] = triangles[i];
    for (int j = 0; j < count; ++j) {
        const SimpleStaticTriangle& triangle = *list[count - 1 - j];
        Quad& quad = quads[j / Quad::lanes];
        const int lane = j % Quad::lanes;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) quad.v[c][k][lane] = triangle.v[c][k];
        quad.id[lane] = triangle.primitiveId;
    }
    leaf.makeLeaf(count, list);
}

const Quad* quadsOf(const SDTreeNode& leaf) {
    return reinterpret_cast<const Quad*>(static_cast<const unsigned char*>(leaf.refs()) -
                                         quadCount(leaf.count) * sizeof(Quad));
}

// The triangle of test position j (lane j of the quads).
const SimpleStaticTriangle& triangleAt(const SDTreeNode& leaf, int j) {
    return *static_cast<SimpleStaticTriangle* const*>(leaf.refs())[leaf.count - 1 - j];
}

// Takes the candidate lanes of one quad in order; a lane after a taken one must still lie
// before the new hit.
int takeLanes(const SDTreeNode& leaf, int first, const Quad& quad, int candidates, const double (&t)[4],
              const double (&u)[4], const double (&v)[4], RayServerRay& ray, double& hi) {
    int found = 0;
    for (int lane = 0; lane < Quad::lanes; ++lane) {
        if (!(candidates >> lane & 1) || quad.id[lane] == ray.skipID || !(t[lane] < hi)) continue;
        rayserver::recordHit(ray, {t[lane], u[lane], v[lane]}, &triangleAt(leaf, first + lane), quad.id[lane]);
        hi = t[lane];
        found = 1;
    }
    return found;
}

// One triangle after another, for processors without AVX2.
int testLeafScalar(const SDTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling, double lo,
                   double& hi) {
    const Quad* quads = quadsOf(leaf);
    int found = 0;
    for (int j = 0; j < leaf.count; ++j) {
        const Quad& quad = quads[j / Quad::lanes];
        const int lane = j % Quad::lanes;
        if (quad.id[lane] == ray.skipID) continue;
        double p[3][3];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) p[c][k] = quad.v[c][k][lane];
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        found |= rayserver::takeTriangle(ray, origin, p[0], e1, e2, culling, lo, hi, triangleAt(leaf, j));
    }
    return found;
}

#define QUIL_AVX2 __attribute__((target("avx2")))

QUIL_AVX2 inline __m256d lanesOf(const float* values) { return _mm256_cvtps_pd(_mm_load_ps(values)); }
QUIL_AVX2 inline __m256d cross(__m256d a1, __m256d b2, __m256d a2, __m256d b1) {
    return _mm256_sub_pd(_mm256_mul_pd(a1, b2), _mm256_mul_pd(a2, b1));
}
// (a0 b0 + a1 b1) + a2 b2, added in the order of the single-triangle test.
QUIL_AVX2 inline __m256d dot(const __m256d (&a)[3], const __m256d (&b)[3]) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a[0], b[0]), _mm256_mul_pd(a[1], b[1])), _mm256_mul_pd(a[2], b[2]));
}

// Four triangles at a time, each lane computing every step of the single-triangle test with the
// same operations in the same order (no step is fused), so a lane's t, u and v are that test's
// to the bit; comparisons are ordered, so NaN fails and passes them as it does there.
QUIL_AVX2 int testLeafAvx2(const SDTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                           double lo, double& hi) {
    const __m256d d[3] = {_mm256_set1_pd(ray.dir.x), _mm256_set1_pd(ray.dir.y), _mm256_set1_pd(ray.dir.z)};
    const __m256d o[3] = {_mm256_set1_pd(origin[0]), _mm256_set1_pd(origin[1]), _mm256_set1_pd(origin[2])};
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0), low = _mm256_set1_pd(lo);
    const Quad* quads = quadsOf(leaf);
    int found = 0;
    for (int first = 0; first < leaf.count; first += Quad::lanes) {
        const Quad& quad = quads[first / Quad::lanes];
        __m256d e1[3], e2[3], q[3];
        for (int k = 0; k < 3; ++k) {
            const __m256d v0 = lanesOf(quad.v[0][k]);
            e1[k] = _mm256_sub_pd(lanesOf(quad.v[1][k]), v0);
            e2[k] = _mm256_sub_pd(lanesOf(quad.v[2][k]), v0);
            q[k] = _mm256_sub_pd(v0, o[k]);
        }
        const __m256d n[3] = {cross(e1[1], e2[2], e1[2], e2[1]), cross(e1[2], e2[0], e1[0], e2[2]),
                              cross(e1[0], e2[1], e1[1], e2[0])};
        const __m256d a = dot(n, d);
        const __m256d t = _mm256_div_pd(dot(n, q), a);
        int candidates = _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(t, low, _CMP_GT_OQ),
                                                          _mm256_cmp_pd(t, _mm256_set1_pd(hi), _CMP_LT_OQ)));
        if (culling == cullBackFaces) candidates &= ~_mm256_movemask_pd(_mm256_cmp_pd(a, zero, _CMP_GE_OQ));
        if (culling == cullFrontFaces) candidates &= ~_mm256_movemask_pd(_mm256_cmp_pd(a, zero, _CMP_LE_OQ));
        if (leaf.count - first < Quad::lanes) candidates &= (1 << (leaf.count - first)) - 1;
        if (!candidates) continue;
        const __m256d e2q[3] = {cross(e2[1], q[2], e2[2], q[1]), cross(e2[2], q[0], e2[0], q[2]),
                                cross(e2[0], q[1], e2[1], q[0])};
        const __m256d qe1[3] = {cross(q[1], e1[2], q[2], e1[1]), cross(q[2], e1[0], q[0], e1[2]),
                                cross(q[0], e1[1], q[1], e1[0])};
        const __m256d u = _mm256_div_pd(dot(d, e2q), a);
        const __m256d v = _mm256_div_pd(dot(d, qe1), a);
        const __m256d outside =
            _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(u, zero, _CMP_LT_OQ), _mm256_cmp_pd(u, one, _CMP_GT_OQ)),
                         _mm256_or_pd(_mm256_cmp_pd(v, zero, _CMP_LT_OQ),
                                      _mm256_cmp_pd(_mm256_add_pd(u, v), one, _CMP_GT_OQ)));
        candidates &= ~_mm256_movemask_pd(outside);
        if (!candidates) continue;
        alignas(32) double ts[4], us[4], vs[4];
        _mm256_store_pd(ts, t);
        _mm256_store_pd(us, u);
        _mm256_store_pd(vs, v);
        found |= takeLanes(leaf, first, quad, candidates, ts, us, vs, ray, hi);
    }
    return found;
}

#undef QUIL_AVX2

}  // namespace

void PackedTriangleLeaves::pack(SDTreeNode* root) {
    if (!root) return;
    const std::vector<SDTreeNode*> leaves = leavesUnder(root);
    size_t total = 0;
    for (const SDTreeNode* leaf : leaves) total += blockBytes(leaf->count);
    if (total > bytes) {  // a rebuild reuses the blocks of the last build when they suffice
        clear();
        blocks = static_cast<unsigned char*>(::operator new(total, blockAlignment));
        bytes = total;
    }
    size_t at = 0;
    for (SDTreeNode* leaf : leaves) {
        const size_t size = blockBytes(leaf->count);
        packLeaf(*leaf, blocks + at);
        at += size;
    }
}

void PackedTriangleLeaves::clear() {
    ::operator delete(blocks, blockAlignment);
    blocks = nullptr;
    bytes = 0;
}

int PackedTriangleLeaves::testLeaf(const SDTreeNode& leaf, RayServerRay& ray, const double origin[3],
                                   unsigned culling, double lo, double& hi) {
    if (meshtrace::processorHasAvx2Fma()) return testLeafAvx2(leaf, ray, origin, culling, lo, hi);
    return testLeafScalar(leaf, ray, origin, culling, lo, hi);
}

}  // namespace QUtils
