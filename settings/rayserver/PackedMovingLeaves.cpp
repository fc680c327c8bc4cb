#include "settings/rayserver/PackedMovingLeaves.h"

#include <immintrin.h>

#include <new>
#include <vector>

#include "geometry/mesh/TraceLeaf.h"
#include "platform/os/LargeBlock.h"
#include "qutils/ThreadManager.h"
#include "settings/rayserver/SimpleTriangles.h"
#include "settings/rayserver/TriangleHit.h"
#include "settings/rayserver/TriangleLanes.h"

namespace QUtils {

namespace movingleaves {

typedef PackedMovingLeaves::Quad Quad;
static_assert(alignof(Quad) <= 16, "the large blocks' alignment");

size_t quadCount(int triangles) { return (static_cast<size_t>(triangles) + Quad::lanes - 1) / Quad::lanes; }

// A leaf's block: its quads, then its list rounded up to keep the next block aligned.
size_t blockBytes(int triangles) {
    const size_t list = static_cast<size_t>(triangles) * sizeof(SimpleMovingTriangle*);
    return quadCount(triangles) * sizeof(Quad) + (list + alignof(Quad) - 1) / alignof(Quad) * alignof(Quad);
}

std::vector<MBTreeNode*> leavesUnder(MBTreeNode* root) {
    std::vector<MBTreeNode*> leaves, waiting{root};
    while (!waiting.empty()) {
        MBTreeNode* node = waiting.back();
        waiting.pop_back();
        if (!node) continue;  // an empty child
        if (node->isLeaf()) {
            if (node->count > 0) leaves.push_back(node);
            continue;
        }
        waiting.push_back(node->left);
        waiting.push_back(node->right);
    }
    return leaves;
}

void packLane(const SimpleMovingTriangle& triangle, Quad& quad, int lane) {
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            quad.start[j][k][lane] = triangle.v[0][j][k];
            quad.change[j][k][lane] = triangle.v[1][j][k] - triangle.v[0][j][k];
        }
    quad.t0[lane] = triangle.t0;
    quad.t1[lane] = triangle.t1;
    quad.id[lane] = triangle.primitiveId;
}

// Writes the leaf's block at block and relinks the leaf to the list in it.
void packLeaf(MBTreeNode& leaf, unsigned char* block) {
    const int count = leaf.count;
    SimpleMovingTriangle* const* triangles = static_cast<SimpleMovingTriangle* const*>(leaf.refs);
    auto* quads = reinterpret_cast<Quad*>(block);
    new (quads + quadCount(count) - 1) Quad();  // the lanes after the last triangle stay zero
    auto** list = reinterpret_cast<SimpleMovingTriangle**>(block + quadCount(count) * sizeof(Quad));
    for (int i = 0; i < count; ++i) {
        list[i] = triangles[i];
        // The leaf's triangles lie anywhere in the store: fetch them all before packing them.
        __builtin_prefetch(list[i]->v[0]);
        __builtin_prefetch(&list[i]->t1);
    }
    for (int j = 0; j < count; ++j) packLane(*list[count - 1 - j], quads[j / Quad::lanes], j % Quad::lanes);
    leaf.refs = list;
}

const Quad* quadsOf(const MBTreeNode& leaf) {
    return reinterpret_cast<const Quad*>(static_cast<const unsigned char*>(leaf.refs) -
                                         quadCount(leaf.count) * sizeof(Quad));
}

// The triangle of test position j (lane j of the quads).
const SimpleMovingTriangle& triangleAt(const MBTreeNode& leaf, int j) {
    return *static_cast<SimpleMovingTriangle* const*>(leaf.refs)[leaf.count - 1 - j];
}

// Where time lies within the lane's interval, as SimpleMovingTriangle::fraction has it.
float laneFraction(const Quad& quad, int lane, float time) {
    const float span = quad.t1[lane] - quad.t0[lane];
    return span != 0.0f ? (time - quad.t0[lane]) / span : 0.0f;
}

// One triangle after another.
int testLeafPortable(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling, double lo,
                     double& hi) {
    const Quad* quads = quadsOf(leaf);
    const float time = ray.time;
    int found = 0;
    for (int j = 0; j < leaf.count; ++j) {
        const Quad& quad = quads[j / Quad::lanes];
        const int lane = j % Quad::lanes;
        if (quad.id[lane] == ray.skipID || (time - quad.t0[lane]) * (time - quad.t1[lane]) > 0.0f) continue;
        const float f = laneFraction(quad, lane, time);
        double at[3][3];  // vertex 0, edge 1, edge 2 at the ray's time
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) at[c][k] = quad.start[c][k][lane] + quad.change[c][k][lane] * f;
        found |= rayserver::takeTriangle(ray, origin, at[0], at[1], at[2], culling, lo, hi, triangleAt(leaf, j));
    }
    return found;
}

// The lanes of a quad that the ray's time and skipped face leave in, and their fractions.
QUIL_RAYSERVER_AVX2 int liveLanes(const Quad& quad, __m128 time, __m128i skipID, __m128& fraction) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 t0 = _mm_load_ps(quad.t0), t1 = _mm_load_ps(quad.t1);
    const __m128 span = _mm_sub_ps(t1, t0);
    const __m128 sinceStart = _mm_sub_ps(time, t0);
    const __m128 outside = _mm_cmpgt_ps(_mm_mul_ps(sinceStart, _mm_sub_ps(time, t1)), zero);
    const __m128 skipped =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(quad.id)), skipID));
    // 0 for an instant (span 0), as for one triangle.
    fraction = _mm_andnot_ps(_mm_cmpeq_ps(span, zero), _mm_div_ps(sinceStart, span));
    return ~_mm_movemask_ps(_mm_or_ps(outside, skipped)) & 15;
}

// A leaf's quads follow each other: asking for all of their lines at once overlaps the misses
// that reading them in turn would wait for one after another.
void prefetchQuads(const Quad* quads, int count) {
    const char* bytes = reinterpret_cast<const char*>(quads);
    const size_t size = quadCount(count) * sizeof(Quad);
    for (size_t line = 0; line < size; line += 64) _mm_prefetch(bytes + line, _MM_HINT_T0);
}

// start + change * fraction in single precision, then widened.
QUIL_RAYSERVER_AVX2 inline __m256d atTime(const float* start, const float* change, __m128 fraction) {
    return _mm256_cvtps_pd(_mm_add_ps(_mm_load_ps(start), _mm_mul_ps(_mm_load_ps(change), fraction)));
}

QUIL_RAYSERVER_AVX2 int testLeafAvx2(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3],
                                     unsigned culling, double lo, double& hi) {
    const rayserver::RayLanes lanes = rayserver::rayLanes(ray, origin, lo);
    const __m128 time = _mm_set1_ps(ray.time);
    const __m128i skipID = _mm_set1_epi32(static_cast<int>(ray.skipID));
    const Quad* quads = quadsOf(leaf);
    prefetchQuads(quads, leaf.count);
    int found = 0;
    for (int first = 0; first < leaf.count; first += Quad::lanes) {
        const Quad& quad = quads[first / Quad::lanes];
        __m128 fraction;
        int candidates = liveLanes(quad, time, skipID, fraction);
        if (leaf.count - first < Quad::lanes) candidates &= (1 << (leaf.count - first)) - 1;
        if (!candidates) continue;
        __m256d v0[3], e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            v0[k] = atTime(quad.start[0][k], quad.change[0][k], fraction);
            e1[k] = atTime(quad.start[1][k], quad.change[1][k], fraction);
            e2[k] = atTime(quad.start[2][k], quad.change[2][k], fraction);
        }
        rayserver::LaneHits hits;
        rayserver::hitLanes(lanes, v0, e1, e2, culling, hi, candidates, hits);
        for (int lane = 0; lane < Quad::lanes; ++lane) {
            if (!(hits.mask >> lane & 1) || !(hits.t[lane] < hi)) continue;
            rayserver::recordHit(ray, {hits.t[lane], hits.u[lane], hits.v[lane]}, &triangleAt(leaf, first + lane),
                                 quad.id[lane]);
            hi = hits.t[lane];
            found = 1;
        }
    }
    return found;
}

// Every leaf under a root with the place of its block, packed on the threads of a job in
// contiguous runs of leaves.
struct LeafBlocks : MultiThreaded {
    explicit LeafBlocks(MBTreeNode* root) : nodes(leavesUnder(root)) {
        offsets.reserve(nodes.size());
        for (const MBTreeNode* leaf : nodes) {
            offsets.push_back(total);
            total += blockBytes(leaf->count);
        }
    }

    void packRange(size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) packLeaf(*nodes[i], base + offsets[i]);
    }

    int run(int*, int*, int threadIndex, int threadCount) override {
        const size_t n = nodes.size(), count = static_cast<size_t>(threadCount);
        const size_t index = static_cast<size_t>(threadIndex);
        packRange(n * index / count, n * (index + 1) / count);
        return 0;
    }

    std::vector<MBTreeNode*> nodes;
    std::vector<size_t> offsets;
    size_t total = 0;
    unsigned char* base = nullptr;
};

}  // namespace movingleaves

void PackedMovingLeaves::pack(MBTreeNode* root, ThreadManager* manager, int threadCount) {
    if (!root) return;
    movingleaves::LeafBlocks leaves(root);
    if (leaves.total > bytes) {  // a rebuild reuses the blocks of the last build when they suffice
        clear();
        blocks = static_cast<unsigned char*>(os::mapLargeBlock(leaves.total));
        if (!blocks) throw std::bad_alloc();
        bytes = leaves.total;
    }
    leaves.base = blocks;
    // Small trees are not worth waking the workers for.
    if (manager && threadCount > 1 && leaves.nodes.size() >= 64)
        manager->runJob(threadCount, &leaves, nullptr, 0);
    else
        leaves.packRange(0, leaves.nodes.size());
}

void PackedMovingLeaves::clear() {
    os::unmapLargeBlock(blocks, bytes);
    blocks = nullptr;
    bytes = 0;
}

PackedMovingLeaves::LeafTest PackedMovingLeaves::fastestTest() {
    return meshtrace::processorHasAvx2Fma() ? movingleaves::testLeafAvx2 : testLeafPortable;
}

int PackedMovingLeaves::testLeafPortable(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3],
                                         unsigned culling, double lo, double& hi) {
    return movingleaves::testLeafPortable(leaf, ray, origin, culling, lo, hi);
}

}  // namespace QUtils
