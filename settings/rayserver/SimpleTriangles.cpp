/*
 * Computes geometric normals and corner positions for single triangles, still or moving. Both
 * normal forms end in triangleNormal; the bundle forms first reduce the chosen ray to a RayHit. A
 * moving triangle uses one array in two states: whole vertices, which getCorners reads, and edges
 * from vertex 0, which getGeomNormal reads. storeEdges and storeVertices switch between them, so
 * getCorners must run while the vertices are in place.
 */
#include "settings/rayserver/SimpleTriangles.h"

#include <cstring>

namespace QUtils {

// Widening a factor first makes each product exact, since two 24-bit significands fit in a
// double's 53 bits. Edges (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
Vector triangleNormal(const float e1[3], const float e2[3]) {
    auto component = [&](int a, int b) {
        return static_cast<float>(static_cast<double>(e1[a]) * e2[b] - static_cast<double>(e1[b]) * e2[a]);
    };
    return Vector(component(1, 2), component(2, 0), component(0, 1));
}

// --- SimpleStaticTriangle ----------------------------------------------------------------------

Vector* SimpleStaticTriangle::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                                  uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* SimpleStaticTriangle::getGeomNormal(Vector* out, const RayHit&) {
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = v[1][k] - v[0][k];
        e2[k] = v[2][k] - v[0][k];
    }
    *out = triangleNormal(e1, e2);
    return out;
}

void SimpleStaticTriangle::getCornerAndEdges(void*, float corner[3], float edge1[3], float edge2[3]) const {
    for (int k = 0; k < 3; ++k) {
        corner[k] = v[0][k];
        edge1[k] = v[1][k] - v[0][k];
        edge2[k] = v[2][k] - v[0][k];
    }
}

void SimpleStaticTriangle::getCorners(void*, float corners[3][3]) const {
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) corners[i][k] = v[i][k];
}

// --- SimpleMovingTriangle ----------------------------------------------------------------------

float SimpleMovingTriangle::fraction(float time) const {
    // The result is not clamped: with t0 = 0.25 and t1 = 0.75, time 1 gives 1.5, which
    // extrapolates the motion.
    const float span = t1 - t0;
    return span != 0.0f ? (time - t0) / span : 0.0f;
}

Vector* SimpleMovingTriangle::getGeomNormalBundle(Vector* out, const RayBundle& rays, const HitBundle& hits,
                                                  uint8_t rayIndex) {
    return getGeomNormal(out, bundleRay(rays, hits, rayIndex));
}

Vector* SimpleMovingTriangle::getGeomNormal(Vector* out, const RayHit& ray) {
    const float f = fraction(ray.time);
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = v[0][1][k] + (v[1][1][k] - v[0][1][k]) * f;
        e2[k] = v[0][2][k] + (v[1][2][k] - v[0][2][k]) * f;
    }
    *out = triangleNormal(e1, e2);
    return out;
}

// Vertex 0 stays absolute so that storeVertices can add it back. A second call without
// storeVertices in between would subtract it twice.
void SimpleMovingTriangle::storeEdges() {
    for (auto& sample : v)
        for (int i = 1; i < 3; ++i)
            for (int k = 0; k < 3; ++k) sample[i][k] -= sample[0][k];
}

void SimpleMovingTriangle::storeVertices() {
    for (auto& sample : v)
        for (int i = 1; i < 3; ++i)
            for (int k = 0; k < 3; ++k) sample[i][k] += sample[0][k];
}

void SimpleMovingTriangle::getCorners(void*, float start[3][3], float end[3][3]) const {
    // Position at time t: v_start + (t - t0) / (t1 - t0) * (v_end - v_start). The samples are
    // taken as they are where they lie at time 0 or 1, so that the usual whole-interval
    // triangle keeps its exact vertices.
    const float span = t1 - t0;
    if (t0 == 0.0f && t1 == 1.0f) {  // the usual case: nothing to extend
        std::memcpy(start, v[0], sizeof v[0]);
        std::memcpy(end, v[1], sizeof v[1]);
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            const float a = v[0][i][k], b = v[1][i][k];
            // An empty interval has no velocity to divide out, so the start sample stands for both
            // times.
            if (span == 0.0f) {
                start[i][k] = end[i][k] = a;
                continue;
            }
            // With t0 = 0.25, t1 = 0.75, a = 1 and b = 2 the velocity is 2, so start becomes 0.5
            // and end 2.5.
            const float velocity = (b - a) / span;
            start[i][k] = t0 == 0.0f ? a : a - t0 * velocity;
            end[i][k] = t1 == 1.0f ? b : b + (1.0f - t1) * velocity;
        }
}

}  // namespace QUtils
