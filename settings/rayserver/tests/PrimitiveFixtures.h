// Boxed primitives for the primitive-tree and ray-server tests: axis-aligned boxes that a ray
// hits where it enters them, generators that make such boxes on demand, and moving boxes.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "qutils/DynamicPrimitive.h"
#include "qutils/RayServerRecords.h"

namespace primtest {

using namespace QUtils;

// Entry distance of the ray into [lo, hi] at or after tmin, or -1.
inline double entry(const RayServerRay& ray, const Vector& lo, const Vector& hi) {
    double tn = -1e30, tf = 1e30;
    for (int k = 0; k < 3; ++k) {
        const double a = (lo[k] - ray.origin[k]) * ray.invDir[k], b = (hi[k] - ray.origin[k]) * ray.invDir[k];
        tn = std::max(tn, std::min(a, b));
        tf = std::min(tf, std::max(a, b));
    }
    if (tn > tf || tf < ray.tmin) return -1.0;
    return tn > ray.tmin ? tn : -1.0;
}

inline bool record(RayServerRay& ray, double t, GeometryGenerator* primitive) {
    if (t < 0.0 || t <= ray.tmin || t >= std::min(ray.tmax, ray.hitDistance) || ray.skipID == primitive->primitiveId)
        return false;
    ray.hitDistance = t;
    ray.hitPrimitive = primitive;
    ray.hitID = primitive->primitiveId;
    return true;
}

// The parts of box below and above s on the axis.
inline void splitBox(const StaticBox& box, int axis, float s, StaticBox& lower, StaticBox& upper) {
    lower = upper = box;
    lower.pmax[axis & 3] = std::min(lower.pmax[axis & 3], s);
    upper.pmin[axis & 3] = std::max(upper.pmin[axis & 3], s);
}

class Cube : public DynamicPrimitive<StaticBox> {
public:
    Cube(Vector lo, Vector hi) : box(lo, hi) {}
    int intersect(RayHit& ray) override { return record(ray, entry(ray, box.pmin, box.pmax), this) ? 1 : 0; }
    void getBBox(StaticBox& out) override { out = box; }
    int getSurfaceFlag() override { return ++straddles; }
    void splitBBox(int axis, float s, StaticBox& lower, StaticBox& upper) override { splitBox(box, axis, s, lower, upper); }
    StaticBox box;
    std::atomic<int> straddles{0};
};

// Makes a grid of n x n small cubes inside its box on first expansion (the children are made
// once and kept, so regenerating re-adds the same objects).
class CubeGenerator : public DynamicPrimitive<StaticBox> {
public:
    CubeGenerator(Vector lo, Vector hi, int n) : box(lo, hi), n(n) {
        const Vector step = (hi - lo) * (1.0f / float(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const Vector a = lo + Vector(step.x * float(i), step.y * float(j), 0.0f);
                const Vector b = a + Vector(step.x * 0.8f, step.y * 0.8f, hi.z - lo.z);
                children.emplace_back(new Cube(a, b));
            }
    }
    int isGenerator() override { return 1; }
    void getBBox(StaticBox& out) override { out = box; }
    int getSurfaceFlag() override { return 0; }
    void splitBBox(int axis, float s, StaticBox& lower, StaticBox& upper) override { splitBox(box, axis, s, lower, upper); }
    int generateChildren(DynamicRaycaster* raycaster, int thread) override {
        ++generations;
        const int first = raycaster->reserveIds(int(children.size()));
        for (size_t i = 0; i < children.size(); ++i)
            raycaster->addPrimitive(thread, children[i].get(), this, first + int(i));
        return int(children.size()) * 100;
    }
    int freeChildren(DynamicRaycaster* raycaster, int thread) override {
        for (auto& c : children) raycaster->releasePrimitive(thread, c.get());
        return int(children.size()) * 100;
    }
    StaticBox box;
    int n;
    std::vector<std::unique_ptr<Cube>> children;
    std::atomic<int> generations{0};
};

// A box that moves by rate per unit of time over [t0, t1).
class MovingCube : public DynamicPrimitive<MovingBox> {
public:
    MovingCube(Vector lo, Vector hi, Vector rate, float t0 = 0.0f, float t1 = 1.0f) {
        box.t0 = t0;
        box.t1 = t1;
        box.position = StaticBox(lo, hi);
        box.velocity = StaticBox(rate, rate);
    }
    int intersect(RayHit& ray) override {
        if (!(ray.time >= box.t0 && ray.time < box.t1)) return 0;
        const Vector shift = box.velocity.pmin * ray.time;
        return record(ray, entry(ray, box.position.pmin + shift, box.position.pmax + shift), this) ? 1 : 0;
    }
    void getBBox(MovingBox& out) override { out = box; }
    int getSurfaceFlag() override { return 0; }
    void splitBBox(int code, float s, MovingBox& lower, MovingBox& upper) override {
        lower = upper = box;
        StaticBox& lo = code & 4 ? lower.velocity : lower.position;
        StaticBox& hi = code & 4 ? upper.velocity : upper.position;
        lo.pmax[code & 3] = std::min(lo.pmax[code & 3], s);
        hi.pmin[code & 3] = std::max(hi.pmin[code & 3], s);
    }
    MovingBox box;
};

// A ray from origin along dir with its inverse direction and signs.
inline RayServerRay boxRay(const TracePoint& origin, const Vector& dir, float time = 0.0f) {
    RayServerRay r;
    r.origin = origin;
    r.dir = dir;
    for (int k = 0; k < 3; ++k) {
        r.invDir[k] = std::max(-1e18, std::min(1e18, 1.0 / double(dir[k])));
        r.dirNegative[k] = dir[k] < 0.0f ? 1 : 0;
    }
    r.time = time;
    r.tmin = 0.0;
    r.tmax = 1e18;
    return r;
}

}  // namespace primtest
