#include "settings/rayserver/MovingLeafTest.h"

#include <immintrin.h>

#include "geometry/mesh/TraceLeaf.h"
#include "settings/rayserver/SimpleTriangles.h"
#include "settings/rayserver/TriangleHit.h"
#include "settings/rayserver/TriangleLanes.h"

namespace QUtils {

namespace movingleaves {

typedef SimpleMovingTriangle* const* TriangleList;

TriangleList trianglesOf(const MBTreeNode& leaf) { return static_cast<TriangleList>(leaf.refs); }

// Whether the ray meets the triangle at all: not the face it skips, and at a time within the
// triangle's interval.
bool takesPart(const SimpleMovingTriangle& triangle, const RayServerRay& ray) {
    return triangle.primitiveId != ray.skipID && !((ray.time - triangle.t0) * (ray.time - triangle.t1) > 0.0f);
}

// Vertex 0 and the two edges at the ray's time, interpolated in single precision.
template <class Out>
void cornersAt(const SimpleMovingTriangle& triangle, float time, Out&& out) {
    const float f = triangle.fraction(time);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) out(j, k, triangle.v[0][j][k] + (triangle.v[1][j][k] - triangle.v[0][j][k]) * f);
}

// A leaf's triangles lie anywhere in the store: asking for all of them at once overlaps the
// misses that reading them in turn would wait for one after another.
void prefetchTriangles(TriangleList triangles, int count) {
    for (int i = 0; i < count; ++i) {
        __builtin_prefetch(triangles[i]->v[0]);
        __builtin_prefetch(&triangles[i]->t1);
    }
}

// Four triangles of a leaf side by side, in test order: their corners at the ray's time, and
// the lanes that take part.
struct TriangleQuad {
    alignas(32) double corners[3][3][4];  // [vertex 0, edge 1, edge 2][axis][lane]
    const SimpleMovingTriangle* triangle[4];
    int lanes;

    // Test positions first .. first + 3 of the leaf (its list from the end).
    TriangleQuad(TriangleList triangles, int count, int first, const RayServerRay& ray) : corners(), lanes(0) {
        for (int lane = 0; lane < 4; ++lane) {
            triangle[lane] = first + lane < count ? triangles[count - 1 - first - lane] : nullptr;
            if (!triangle[lane] || !takesPart(*triangle[lane], ray)) continue;
            cornersAt(*triangle[lane], ray.time, [&](int j, int k, float value) { corners[j][k][lane] = value; });
            lanes |= 1 << lane;
        }
    }
};

QUIL_RAYSERVER_AVX2 int testLeafAvx2(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3],
                                     unsigned culling, double lo, double& hi) {
    const TriangleList triangles = trianglesOf(leaf);
    prefetchTriangles(triangles, leaf.count);
    const rayserver::RayLanes lanes = rayserver::rayLanes(ray, origin, lo);
    int found = 0;
    for (int first = 0; first < leaf.count; first += 4) {
        const TriangleQuad quad(triangles, leaf.count, first, ray);
        if (!quad.lanes) continue;
        __m256d at[3][3];
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) at[j][k] = _mm256_load_pd(quad.corners[j][k]);
        rayserver::LaneHits hits;
        rayserver::hitLanes(lanes, at[0], at[1], at[2], culling, hi, quad.lanes, hits);
        // In test order; a lane after a taken one must still lie before the new hit.
        for (int lane = 0; lane < 4; ++lane) {
            if (!(hits.mask >> lane & 1) || !(hits.t[lane] < hi)) continue;
            const SimpleMovingTriangle& triangle = *quad.triangle[lane];
            rayserver::recordHit(ray, {hits.t[lane], hits.u[lane], hits.v[lane]}, &triangle, triangle.primitiveId);
            hi = hits.t[lane];
            found = 1;
        }
    }
    return found;
}

}  // namespace movingleaves

int testMovingLeafPortable(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                           double lo, double& hi) {
    const movingleaves::TriangleList triangles = movingleaves::trianglesOf(leaf);
    int found = 0;
    for (int i = leaf.count - 1; i >= 0; --i) {
        const SimpleMovingTriangle& triangle = *triangles[i];
        if (!movingleaves::takesPart(triangle, ray)) continue;
        double at[3][3];  // vertex 0, edge 1, edge 2 at the ray's time
        movingleaves::cornersAt(triangle, ray.time, [&](int j, int k, float value) { at[j][k] = value; });
        found |= rayserver::takeTriangle(ray, origin, at[0], at[1], at[2], culling, lo, hi, triangle);
    }
    return found;
}

MovingLeafTest fastestMovingLeafTest() {
    return meshtrace::processorHasAvx2Fma() ? movingleaves::testLeafAvx2 : testMovingLeafPortable;
}

}  // namespace QUtils
