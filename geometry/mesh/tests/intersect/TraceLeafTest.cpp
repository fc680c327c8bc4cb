// The leaf face test of the mesh ray walk, four faces at a time: both of its forms (SSE2,
// AVX2) take exactly the hits the face test of one face after another takes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "geometry/mesh/TraceLeaf.h"

using namespace meshtrace;

namespace {

struct Face {
    float p0[3], e1[3], e2[3];
    int32_t index;
};

// The face test of one face after another over (lo, hi), in double precision from the
// single-precision corner and edges, written as plainly as the steps read.
ClosestHit oneByOne(const TraceRay& ray, const std::vector<Face>& faces, double lo, double hi, ClosestHit best) {
    for (const Face& f : faces) {
        const uint32_t id = uint32_t(f.index) ^ ray.instanceBits;
        if (id == ray.skipID)
            continue;
        const double e1[3] = {f.e1[0], f.e1[1], f.e1[2]}, e2[3] = {f.e2[0], f.e2[1], f.e2[2]};
        const double* d = ray.dir;
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double D = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        const double B[3] = {f.p0[0] - ray.origin[0], f.p0[1] - ray.origin[1], f.p0[2] - ray.origin[2]};
        const double s = n[0] * B[0] + n[1] * B[1] + n[2] * B[2];
        if ((s - lo * D) * (s - hi * D) >= 0.0)
            continue;
        const double c[3] = {B[1] * d[2] - B[2] * d[1], B[2] * d[0] - B[0] * d[2], B[0] * d[1] - B[1] * d[0]};
        const float u = float((e2[0] * c[0] + e2[1] * c[1] + e2[2] * c[2]) / D);
        if (!(u * u <= u))
            continue;
        const float v = float(-(e1[0] * c[0] + e1[1] * c[1] + e1[2] * c[2]) / D);
        if (!((v - 1.0f + u) * v <= 0.0f))
            continue;
        hi = s / D;
        best.distance = hi;
        best.face = f.index;
        best.u = u;
        best.v = v;
        best.id = id;
    }
    return best;
}

// The faces from lane firstLane of the first quad on, with faces of other leaves around them
// (in the lanes before and after): large ones right in front of the ray's origin, which any
// lane taken by mistake would hit first.
std::vector<FaceQuad> quadsOf(const std::vector<Face>& faces, int firstLane) {
    const size_t slots = size_t(firstLane) + faces.size();
    std::vector<FaceQuad> quads((slots + 3) / 4);
    for (size_t slot = 0; slot < quads.size() * 4; ++slot) {
        const bool decoy = slot < size_t(firstLane) || slot >= slots;
        Face f = decoy ? Face{{-10.0f, -10.0f, 1.9f}, {20.0f, 0.0f, 0.0f}, {0.0f, 20.0f, 0.0f}, 1000}
                       : faces[slot - size_t(firstLane)];
        FaceQuad& q = quads[slot / 4];
        const int lane = int(slot % 4);
        for (int k = 0; k < 3; ++k) {
            q.p0[k][lane] = f.p0[k];
            q.e1[k][lane] = f.e1[k];
            q.e2[k][lane] = f.e2[k];
        }
        q.face[lane] = f.index;
    }
    return quads;
}

void expectSameHit(const ClosestHit& a, const ClosestHit& b, int leaf) {
    EXPECT_EQ(a.face, b.face) << "leaf " << leaf;
    EXPECT_EQ(std::memcmp(&a.distance, &b.distance, sizeof(double)), 0) << "leaf " << leaf;
    EXPECT_EQ(std::memcmp(&a.u, &b.u, sizeof(float)), 0) << "leaf " << leaf;
    EXPECT_EQ(std::memcmp(&a.v, &b.v, sizeof(float)), 0) << "leaf " << leaf;
    EXPECT_EQ(a.id, b.id) << "leaf " << leaf;
}

// Leaves of 1 to 11 faces stacked across the ray (several at one distance, some copies of
// one face, some skipped by identity, some parallel to the ray), starting at each lane of a
// quad among other leaves' faces, tested over intervals that cut some of them off: both forms
// take the hit the plain test takes, with the same distance and weights bit for bit.
TEST(TraceLeaf, BothFormsTakeTheHitsOfOneFaceAfterAnother) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> jitter(-0.25f, 0.25f), height(0.0f, 1.0f);
    std::uniform_int_distribution<int> size(1, 11), pick(0, 9);
    int hits = 0;
    for (int leaf = 0; leaf < 4000; ++leaf) {
        std::vector<Face> faces(size_t(size(rng)));
        for (size_t i = 0; i < faces.size(); ++i) {
            Face& f = faces[i];
            const int kind = pick(rng);
            const float z = kind < 3 ? 0.5f : height(rng);  // a few at one height
            const float p0[3] = {jitter(rng) - 0.5f, jitter(rng) - 0.5f, z};
            std::memcpy(f.p0, p0, sizeof(p0));
            const float e1[3] = {1.0f + jitter(rng), jitter(rng), kind == 9 ? 0.0f : jitter(rng) * 0.1f};
            const float e2[3] = {jitter(rng), 1.0f + jitter(rng), kind == 9 ? 0.0f : jitter(rng) * 0.1f};
            std::memcpy(f.e1, e1, sizeof(e1));
            std::memcpy(f.e2, e2, sizeof(e2));
            f.index = int32_t(i);
            if (kind == 8 && i > 0)
                f = faces[i - 1], f.index = int32_t(i);  // a copy of the face before it
        }
        TraceRay ray{};
        ray.origin[0] = jitter(rng);
        ray.origin[1] = jitter(rng);
        ray.origin[2] = 2.0;
        const float dir[3] = {jitter(rng), jitter(rng), leaf % 7 == 0 ? 0.0f : -1.0f};  // some parallel to all
        for (int k = 0; k < 3; ++k) ray.dir[k] = dir[k];
        ray.instanceBits = uint32_t(leaf % 3) << 16;
        ray.skipID = leaf % 4 == 0 ? uint32_t(pick(rng)) ^ ray.instanceBits : 0xFFFFFFFFu;
        const double lo = leaf % 5 == 0 ? 1.2 : 0.0;
        const double hi = leaf % 6 == 0 ? 1.6 : 1e30;

        ClosestHit start;
        start.distance = hi;
        const ClosestHit expected = oneByOne(ray, faces, lo, hi, start);
        const int firstLane = leaf % 4;
        const std::vector<FaceQuad> quads = quadsOf(faces, firstLane);
        ClosestHit sse2 = start;
        testLeafSse2(ray, quads.data(), firstLane, int(faces.size()), lo, hi, sse2);
        expectSameHit(sse2, expected, leaf);
        if (processorHasAvx2Fma()) {
            ClosestHit avx2 = start;
            testLeafAvx2(ray, quads.data(), firstLane, int(faces.size()), lo, hi, avx2);
            expectSameHit(avx2, expected, leaf);
        }
        hits += expected.face >= 0;
    }
    EXPECT_GT(hits, 1000);
}

}  // namespace
