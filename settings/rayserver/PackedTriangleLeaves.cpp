#include "settings/rayserver/PackedTriangleLeaves.h"

#include <immintrin.h>

#include <cstring>
#include <vector>

#include "framework/plugin/Allocation.h"
#include "geometry/mesh/Prefetch.h"
#include "platform/os/LargeBlock.h"
#include "settings/rayserver/TriangleHit.h"
#include "settings/rayserver/TriangleLanes.h"

namespace QUtils {

namespace {

typedef PackedTriangleLeaves::Octet Octet;
typedef PackedTriangleLeaves::Node Node;
constexpr size_t lanes = Octet::lanes;
// The lanes of the four-lane form: half an octet.
constexpr size_t halfLanes = lanes / 2;

size_t octetCount(size_t slots) { return (slots + lanes - 1) / lanes; }

// Whether count slots from slot at take no more groups of width lanes than from a group's start.
bool fewestGroups(size_t at, size_t count, size_t width) {
    return at % width <= (width - count % width) % width;
}

// Where a leaf of count triangles starts when the slots before next are taken: the first slot
// from next on where its triangles take no more octets and no more halves of octets than from
// an octet's start (each form of the walk then tests it as many times). An octet's start is
// always one.
size_t leafStart(size_t next, int count) {
    const size_t n = static_cast<size_t>(count);
    size_t at = next;
    while (!fewestGroups(at, n, lanes) || !fewestGroups(at, n, halfLanes)) ++at;
    return at;
}

// Visits the tree's nodes depth first, the first child's subtree before the second's: the
// order in which copyNode reaches the leaves.
template <class Visit>
void depthFirst(const SDTreeNode& root, Visit&& visit) {
    std::vector<const SDTreeNode*> waiting{&root};
    while (!waiting.empty()) {
        const SDTreeNode* node = waiting.back();
        waiting.pop_back();
        visit(*node);
        if (node->isLeaf()) continue;
        waiting.push_back(node->children() + 1);
        waiting.push_back(node->children());
    }
}

// The lanes of the width slots from slot at on (at <= first or at < end) that hold the
// triangles of the leaf in slots [first, end).
int usedLanes(size_t at, size_t width, size_t first, size_t end) {
    const int all = (1 << width) - 1;
    if (end <= at) return 0;
    const int upTo = end - at >= width ? all : (1 << (end - at)) - 1;
    return first > at ? upTo & (all << (first - at)) : upTo;
}

// Asks for the lines of [first, end) at once: they then arrive together, not one miss after
// another.
void askForLines(const void* first, const void* end) {
    const uintptr_t from = reinterpret_cast<uintptr_t>(first) & ~uintptr_t(63);
    for (uintptr_t line = from; line < reinterpret_cast<uintptr_t>(end); line += 64)
        prefetchLine(reinterpret_cast<const void*>(line));
}

// The four lanes from lane `half` (0 or 4) of an octet's coordinate k of vertex c.
QUIL_RAYSERVER_AVX2 inline __m256d lanesOf(const Octet& octet, int c, int k, size_t half) {
    return _mm256_cvtps_pd(_mm_load_ps(octet.v[c][k] + half));
}
// The four-lane steps of the single-triangle test, shared with the moving tree's leaf test.
QUIL_RAYSERVER_AVX2 inline __m256d cross(__m256d a1, __m256d b2, __m256d a2, __m256d b1) {
    return rayserver::crossLanes(a1, b2, a2, b1);
}
QUIL_RAYSERVER_AVX2 inline __m256d dot(const __m256d (&a)[3], const __m256d (&b)[3]) {
    return rayserver::dotLanes(a, b);
}

// A lane's distance and weights, read from the registers that computed them: a load from their
// copy in memory would wait for the store to finish.
struct QuadHits {
    __m256d t, u, v;
    QUIL_RAYSERVER_AVX2 QuadHits(__m256d t, __m256d u, __m256d v) : t(t), u(u), v(v) {}
    QUIL_RAYSERVER_AVX2 rayserver::TriangleHit operator()(int lane) const {
        const __m256i at = _mm256_setr_epi32(2 * lane, 2 * lane + 1, 0, 0, 0, 0, 0, 0);
        return {laneOf(t, at), laneOf(u, at), laneOf(v, at)};
    }
    QUIL_RAYSERVER_AVX2 static double laneOf(__m256d values, __m256i at) {
        return _mm256_cvtsd_f64(_mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(values), at)));
    }
};

#define QUIL_AVX512 __attribute__((target("avx512f")))

// The eight lanes of an octet's coordinate k of vertex c.
QUIL_AVX512 inline __m512d lanesOf(const Octet& octet, int c, int k) {
    // The masked conversion: the plain one draws a false warning of an uninitialized value.
    return _mm512_maskz_cvtps_pd(0xFF, _mm256_load_ps(octet.v[c][k]));
}
QUIL_AVX512 inline __m512d cross(__m512d a1, __m512d b2, __m512d a2, __m512d b1) {
    return _mm512_sub_pd(_mm512_mul_pd(a1, b2), _mm512_mul_pd(a2, b1));
}
QUIL_AVX512 inline __m512d dot(const __m512d (&a)[3], const __m512d (&b)[3]) {
    return _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(a[0], b[0]), _mm512_mul_pd(a[1], b[1])), _mm512_mul_pd(a[2], b[2]));
}
// The lanes whose faces the culling bits refuse, as rayserver::culledLanes finds them.
QUIL_AVX512 inline __mmask8 culled(__m512d a, unsigned culling) {
    if (culling == cullBackFaces) return _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_GE_OQ);
    if (culling == cullFrontFaces) return _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_LE_OQ);
    return 0;
}

// The eight lanes of an octet, read as QuadHits reads four.
struct OctetHits {
    __m512d t, u, v;
    QUIL_AVX512 OctetHits(__m512d t, __m512d u, __m512d v) : t(t), u(u), v(v) {}
    QUIL_AVX512 rayserver::TriangleHit operator()(int lane) const {
        const __m512i at = _mm512_set1_epi64(lane);
        return {laneOf(t, at), laneOf(u, at), laneOf(v, at)};
    }
    // The masked permute: the plain one draws a false warning of an uninitialized value.
    QUIL_AVX512 static double laneOf(__m512d values, __m512i at) {
        return _mm512_cvtsd_f64(_mm512_maskz_permutexvar_pd(1, at, values));
    }
};

#undef QUIL_AVX512

}  // namespace

template <class T>
void PackedTriangleLeaves::MappedArray<T>::resize(size_t n) {
    if (n > capacity) {
        release();
        capacity = n;
        block = os::mapLargeBlock(blockBytes());
        if (!block) {
            capacity = 0;
            throwAllocationFailure(n * sizeof(T) + alignment);
        }
        const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + alignment - 1) & ~uintptr_t(alignment - 1);
        elements = reinterpret_cast<T*>(at);
    }
    count = n;
}

template <class T>
void PackedTriangleLeaves::MappedArray<T>::release() {
    os::unmapLargeBlock(block, blockBytes());
    block = nullptr;
    elements = nullptr;
    count = capacity = 0;
}

PackedTriangleLeaves::~PackedTriangleLeaves() = default;

void PackedTriangleLeaves::pack(const SDTreeNode* root, const TriangleNumbers::Store& store) {
    // No walk finds the last copy from here on, should this one fail.
    nodes.resize(0);
    usedSlots = 0;
    if (!root) return clear();
    if (!numbers.number(store)) throwAllocationFailure(store.memoryUsage());
    size_t nodeCount = meshtrace::firstPairNode, slots = 0;
    depthFirst(*root, [&](const SDTreeNode& node) {
        if (!node.isLeaf())
            nodeCount += 2;
        else if (node.count > 0)
            slots = leafStart(slots, node.count) + static_cast<size_t>(node.count);
    });
    if (nodeCount >= Node::maxIndex) meshtrace::throwCopyTooLarge("nodes", nodeCount);
    if (slots >= Node::maxIndex) meshtrace::throwCopyTooLarge("face slots", slots);
    octets.resize(octetCount(slots));
    nodes.resize(nodeCount);
    // Lanes left between leaves and after the last are computed on, never taken.
    if (octets.size() > 0) std::memset(static_cast<void*>(octets.data()), 0, octets.size() * sizeof(Octet));
    nextPair = meshtrace::firstPairNode;
    nodes[1] = Node();
    nodes[0].split = root->split;
    nodes[0].set(static_cast<uint32_t>(root->axis()), meshtrace::unplacedPair);
    copyNode(*root, nodes[0]);
}

// Leaves are copied in the order depthFirst visits them, as pack counted their slots.
void PackedTriangleLeaves::copyNode(const SDTreeNode& from, Node& to) {
    if (from.isLeaf()) return copyLeaf(from, to);
    if (to.index() == meshtrace::unplacedPair) nextPair = meshtrace::placePairBlock(from, to, nodes.data(), nextPair);
    Node* children = &nodes[to.index()];
    copyNode(from.children()[0], children[0]);
    copyNode(from.children()[1], children[1]);
}

void PackedTriangleLeaves::copyLeaf(const SDTreeNode& from, Node& to) {
    to.count = from.count;
    if (from.count <= 0) return to.set(Node::leafKind, 0);
    const size_t first = leafStart(usedSlots, from.count);
    SimpleStaticTriangle* const* list = static_cast<SimpleStaticTriangle* const*>(from.refs());
    for (int j = 0; j < from.count; ++j) {
        const size_t slot = first + static_cast<size_t>(j);
        const SimpleStaticTriangle& triangle = *list[from.count - 1 - j];
        Octet& octet = octets[slot / lanes];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) octet.v[c][k][slot % lanes] = triangle.v[c][k];
        octet.id[slot % lanes] = triangle.primitiveId;
        octet.triangle[slot % lanes] = numbers.numberOf(&triangle);
    }
    usedSlots = first + static_cast<size_t>(from.count);
    to.set(Node::leafKind, first);
}

void PackedTriangleLeaves::clear() {
    nodes.release();
    octets.release();
    numbers.clear();
    usedSlots = 0;
}

uint64_t PackedTriangleLeaves::memoryUsage() const {
    return nodes.bytes() + octets.bytes() + numbers.memoryUsage();
}

namespace {

// Takes the candidate lanes (bit i: slot at + i, whose face id is ids[i]) in order, with their
// distances and weights from hitOf(lane); a lane after a taken one must still lie before the
// new hit. The hit's face slot goes to hitSlot. Always inlined, so that hitOf, compiled for the
// leaf test's instruction set, is inlined in turn.
template <class HitOf>
__attribute__((always_inline)) inline int takeLanes(const uint32_t* ids, size_t at, int candidates, const HitOf& hitOf,
                                                    RayServerRay& ray, double& hi, size_t& hitSlot) {
    int found = 0;
    for (; candidates; candidates &= candidates - 1) {
        const int lane = __builtin_ctz(static_cast<unsigned>(candidates));
        const uint32_t id = ids[lane];
        if (id == ray.skipID) continue;
        const rayserver::TriangleHit hit = hitOf(lane);
        if (!(hit.t < hi)) continue;
        rayserver::recordHitExceptPrimitive(ray, hit, id);
        hi = hit.t;
        hitSlot = at + static_cast<size_t>(lane);
        found = 1;
    }
    return found;
}

}  // namespace

// One triangle after another, for processors without AVX2.
int PackedTriangleLeaves::testLeafScalar(const Node& leaf, RayServerRay& ray, const double origin[3],
                                         unsigned culling, double lo, double& hi, size_t& hitSlot) const {
    const size_t first = leaf.index(), end = first + static_cast<size_t>(leaf.count);
    int found = 0;
    for (size_t slot = first; slot < end; ++slot) {
        const Octet& octet = octets[slot / lanes];
        const size_t lane = slot % lanes;
        if (octet.id[lane] == ray.skipID) continue;
        double p[3][3];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) p[c][k] = octet.v[c][k][lane];
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        rayserver::TriangleHit hit;
        if (!rayserver::hitTriangle(ray, origin, p[0], e1, e2, culling, lo, hi, hit)) continue;
        rayserver::recordHitExceptPrimitive(ray, hit, octet.id[lane]);
        hi = hit.t;
        hitSlot = slot;
        found = 1;
    }
    return found;
}

// Four triangles (half an octet) at a time, each lane computing every step of the
// single-triangle test with the same operations in the same order (no step is fused), so a
// lane's t, u and v are that test's to the bit; comparisons are ordered, so NaN fails and
// passes them as it does there.
QUIL_RAYSERVER_AVX2 int PackedTriangleLeaves::testLeafAvx2(const Node& leaf, RayServerRay& ray,
                                                           const double origin[3], unsigned culling, double lo,
                                                           double& hi, size_t& hitSlot) const {
    const rayserver::RayLanes line = rayserver::rayLanes(ray, origin, lo);
    __m256d high = _mm256_set1_pd(hi);
    const size_t first = leaf.index(), end = first + static_cast<size_t>(leaf.count);
    int found = 0;
    for (size_t at = first / halfLanes * halfLanes; at < end; at += halfLanes) {
        const Octet& octet = octets[at / lanes];
        const size_t half = at % lanes;
        const __m256d v0[3] = {lanesOf(octet, 0, 0, half), lanesOf(octet, 0, 1, half), lanesOf(octet, 0, 2, half)};
        const __m256d e1[3] = {_mm256_sub_pd(lanesOf(octet, 1, 0, half), v0[0]),
                               _mm256_sub_pd(lanesOf(octet, 1, 1, half), v0[1]),
                               _mm256_sub_pd(lanesOf(octet, 1, 2, half), v0[2])};
        const __m256d e2[3] = {_mm256_sub_pd(lanesOf(octet, 2, 0, half), v0[0]),
                               _mm256_sub_pd(lanesOf(octet, 2, 1, half), v0[1]),
                               _mm256_sub_pd(lanesOf(octet, 2, 2, half), v0[2])};
        const __m256d q[3] = {_mm256_sub_pd(v0[0], line.origin[0]), _mm256_sub_pd(v0[1], line.origin[1]),
                              _mm256_sub_pd(v0[2], line.origin[2])};
        const __m256d n[3] = {cross(e1[1], e2[2], e1[2], e2[1]), cross(e1[2], e2[0], e1[0], e2[2]),
                              cross(e1[0], e2[1], e1[1], e2[0])};
        const __m256d a = dot(n, line.dir);
        const __m256d e2q[3] = {cross(e2[1], q[2], e2[2], q[1]), cross(e2[2], q[0], e2[0], q[2]),
                                cross(e2[0], q[1], e2[1], q[0])};
        const __m256d qe1[3] = {cross(q[1], e1[2], q[2], e1[1]), cross(q[2], e1[0], q[0], e1[2]),
                                cross(q[0], e1[1], q[1], e1[0])};
        const __m256d t = _mm256_div_pd(dot(n, q), a);
        const __m256d u = _mm256_div_pd(dot(line.dir, e2q), a);
        const __m256d v = _mm256_div_pd(dot(line.dir, qe1), a);
        // Every check at once, with one branch at the end: whether a lane's distance lies in the
        // interval is as good as random from one half octet to the next.
        const __m256d within =
            _mm256_and_pd(_mm256_cmp_pd(t, line.low, _CMP_GT_OQ), _mm256_cmp_pd(t, high, _CMP_LT_OQ));
        const __m256d refused = _mm256_or_pd(rayserver::outsideLanes(u, v), rayserver::culledLanes(a, culling));
        const int candidates =
            _mm256_movemask_pd(_mm256_andnot_pd(refused, within)) & usedLanes(at, halfLanes, first, end);
        if (!candidates) continue;
        found |= takeLanes(octet.id + half, at, candidates, QuadHits(t, u, v), ray, hi, hitSlot);
        high = _mm256_set1_pd(hi);
    }
    return found;
}

#define QUIL_AVX512 __attribute__((target("avx512f")))

// Eight triangles (an octet) at a time, each lane computing what a lane of testLeafAvx2 does.
QUIL_AVX512 int PackedTriangleLeaves::testLeafAvx512(const Node& leaf, RayServerRay& ray, const double origin[3],
                                                     unsigned culling, double lo, double& hi, size_t& hitSlot) const {
    const __m512d d[3] = {_mm512_set1_pd(ray.dir.x), _mm512_set1_pd(ray.dir.y), _mm512_set1_pd(ray.dir.z)};
    const __m512d o[3] = {_mm512_set1_pd(origin[0]), _mm512_set1_pd(origin[1]), _mm512_set1_pd(origin[2])};
    const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0), low = _mm512_set1_pd(lo);
    const size_t first = leaf.index(), end = first + static_cast<size_t>(leaf.count);
    int found = 0;
    for (size_t at = first / lanes * lanes; at < end; at += lanes) {
        const Octet& octet = octets[at / lanes];
        const __m512d v0[3] = {lanesOf(octet, 0, 0), lanesOf(octet, 0, 1), lanesOf(octet, 0, 2)};
        const __m512d e1[3] = {_mm512_sub_pd(lanesOf(octet, 1, 0), v0[0]), _mm512_sub_pd(lanesOf(octet, 1, 1), v0[1]),
                               _mm512_sub_pd(lanesOf(octet, 1, 2), v0[2])};
        const __m512d e2[3] = {_mm512_sub_pd(lanesOf(octet, 2, 0), v0[0]), _mm512_sub_pd(lanesOf(octet, 2, 1), v0[1]),
                               _mm512_sub_pd(lanesOf(octet, 2, 2), v0[2])};
        const __m512d q[3] = {_mm512_sub_pd(v0[0], o[0]), _mm512_sub_pd(v0[1], o[1]), _mm512_sub_pd(v0[2], o[2])};
        const __m512d n[3] = {cross(e1[1], e2[2], e1[2], e2[1]), cross(e1[2], e2[0], e1[0], e2[2]),
                              cross(e1[0], e2[1], e1[1], e2[0])};
        const __m512d a = dot(n, d);
        const __m512d e2q[3] = {cross(e2[1], q[2], e2[2], q[1]), cross(e2[2], q[0], e2[0], q[2]),
                                cross(e2[0], q[1], e2[1], q[0])};
        const __m512d qe1[3] = {cross(q[1], e1[2], q[2], e1[1]), cross(q[2], e1[0], q[0], e1[2]),
                                cross(q[0], e1[1], q[1], e1[0])};
        const __m512d t = _mm512_div_pd(dot(n, q), a);
        const __m512d u = _mm512_div_pd(dot(d, e2q), a);
        const __m512d v = _mm512_div_pd(dot(d, qe1), a);
        const __mmask8 within =
            _mm512_cmp_pd_mask(t, low, _CMP_GT_OQ) & _mm512_cmp_pd_mask(t, _mm512_set1_pd(hi), _CMP_LT_OQ);
        const __mmask8 outside = _mm512_cmp_pd_mask(u, zero, _CMP_LT_OQ) | _mm512_cmp_pd_mask(u, one, _CMP_GT_OQ) |
                                 _mm512_cmp_pd_mask(v, zero, _CMP_LT_OQ) |
                                 _mm512_cmp_pd_mask(_mm512_add_pd(u, v), one, _CMP_GT_OQ);
        const int candidates = within & ~(outside | culled(a, culling)) & usedLanes(at, lanes, first, end);
        if (!candidates) continue;
        found |= takeLanes(octet.id, at, candidates, OctetHits(t, u, v), ray, hi, hitSlot);
    }
    return found;
}

#undef QUIL_AVX512

namespace {
// The widest form of the leaf test the processor runs.
enum class LeafForm { scalar, avx2, avx512 };
const LeafForm processorForm = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return LeafForm::avx512;
    return __builtin_cpu_supports("avx2") ? LeafForm::avx2 : LeafForm::scalar;
}();
}  // namespace

bool PackedTriangleLeaves::processorHasAvx2() { return processorForm != LeafForm::scalar; }
bool PackedTriangleLeaves::processorHasAvx512() { return processorForm == LeafForm::avx512; }

int PackedTriangleLeaves::testLeaf(const Node& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                                   double lo, double& hi, size_t& hitSlot) const {
    if (leaf.count <= 0) return 0;
    const size_t first = leaf.index();
    const size_t end = first + static_cast<size_t>(leaf.count);
    // The leaf's octets, with their triangle numbers for a hit.
    askForLines(&octets[first / lanes], &octets[0] + octetCount(end));
    switch (processorForm) {
        case LeafForm::avx512:
            return testLeafAvx512(leaf, ray, origin, culling, lo, hi, hitSlot);
        case LeafForm::avx2:
            return testLeafAvx2(leaf, ray, origin, culling, lo, hi, hitSlot);
        default:
            return testLeafScalar(leaf, ray, origin, culling, lo, hi, hitSlot);
    }
}

}  // namespace QUtils
