// The face test of the mesh ray walk over one leaf of its face tree, four faces at a time.
// Each lane computes exactly what the double-precision test of that face alone would, and the
// lanes are taken in order, so hits, distances and weights are those of one face after another
// bit for bit. AVX2 with FMA (four double lanes) is used where the processor has both, SSE2
// (two) elsewhere. A multiply is fused with an add only where its product is exact (two
// single-precision factors), so the fused step rounds as the separate steps do.
#pragma once

#include <cstdint>

namespace meshtrace {

// Four faces side by side, per coordinate the first corner and the single-precision edges of
// faces 0 to 3. A leaf's faces may start at any lane and run on into the following quads;
// lanes of other leaves are computed on and never taken.
struct alignas(16) FaceQuad {
    static constexpr int lanes = 4;
    float p0[3][lanes];
    float e1[3][lanes];
    float e2[3][lanes];
    int32_t face[lanes];
};

// The ray as the face test reads it.
struct TraceRay {
    double origin[3];
    double dir[3];
    double invDir[3];
    uint32_t skipID;
    uint32_t instanceBits;  // the instance number shifted into bits 16 and up
};

struct ClosestHit {
    double distance;
    int face = -1;
    float u = 0.0f, v = 0.0f;
    uint32_t id = 0;
};

// Tests the count faces of a leaf (stored from lane firstLane of quads on, in test order) over
// the interval (lo, hi): both sides of a face are hit, a ray parallel to it never is, and a
// hit exactly at either end is not taken. A hit becomes the best and closes the interval at
// its distance.
void testLeaf(const TraceRay& ray, const FaceQuad* quads, int firstLane, int count, double lo, double hi,
              ClosestHit& best);

// The two forms testLeaf chooses between; the AVX2 one only where the processor has AVX2 and
// FMA.
void testLeafSse2(const TraceRay& ray, const FaceQuad* quads, int firstLane, int count, double lo, double hi,
                  ClosestHit& best);
void testLeafAvx2(const TraceRay& ray, const FaceQuad* quads, int firstLane, int count, double lo, double hi,
                  ClosestHit& best);
bool processorHasAvx2Fma();

}  // namespace meshtrace
