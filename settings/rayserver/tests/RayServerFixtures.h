// Triangle soups, rays and the brute-force answers the ray-server tree tests compare with.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "qutils/ProgressCallback.h"
#include "qutils/RayServerRecords.h"
#include "settings/rayserver/MovingTriangleTree.h"
#include "settings/rayserver/StaticTriangleTree.h"
#include "settings/rayserver/TriangleHit.h"

namespace rstest {

using QUtils::RayServerRay;
using QUtils::SimpleMovingTriangle;
using QUtils::SimpleStaticTriangle;

inline const float (&vertices(const SimpleStaticTriangle& t))[3][3] { return t.v; }
inline const float (&vertices(const SimpleMovingTriangle& t))[3][3] { return t.v[0]; }

inline SimpleStaticTriangle triangle(int id, std::initializer_list<float> xyz) {
    SimpleStaticTriangle t;
    auto v = xyz.begin();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) t.v[i][k] = *v++;
    t.primitiveId = static_cast<uint32_t>(id);
    return t;
}

// n triangles with corners in the unit cube, each within `size` of its first corner.
inline std::vector<SimpleStaticTriangle> randomSoup(int n, unsigned seed, float size = 0.1f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), offset(-size, size);
    std::vector<SimpleStaticTriangle> soup(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SimpleStaticTriangle& t = soup[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) t.v[0][k] = unit(rng);
        for (int j = 1; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t.v[j][k] = t.v[0][k] + offset(rng);
        t.primitiveId = static_cast<uint32_t>(i + 1);
    }
    return soup;
}

// Soups whose middle splits cannot part the triangles, all in the unit cube: copies of one
// triangle; coplanar triangles, each shifted along x by `shift` from the one before; a flat
// fan of thin triangles around one centre.
inline std::vector<SimpleStaticTriangle> copiesOfOne(int n) {
    std::vector<SimpleStaticTriangle> soup;
    for (int i = 0; i < n; ++i) soup.push_back(triangle(i + 1, {0.1f, 0.2f, 0.3f, 0.9f, 0.3f, 0.5f, 0.4f, 0.8f, 0.6f}));
    return soup;
}

inline std::vector<SimpleStaticTriangle> shiftedCoplanar(int n, float shift) {
    std::vector<SimpleStaticTriangle> soup;
    for (int i = 0; i < n; ++i) {
        const float x = 0.05f + shift * static_cast<float>(i);
        soup.push_back(triangle(i + 1, {x, 0.05f, 0.5f, x + 0.45f, 0.05f, 0.5f, x, 0.95f, 0.5f}));
    }
    return soup;
}

inline std::vector<SimpleStaticTriangle> fan(int n) {
    std::vector<SimpleStaticTriangle> soup;
    auto rim = [n](int i, int k) {
        const double angle = 6.283185307179586 * i / n;
        return static_cast<float>(0.5 + 0.45 * (k == 0 ? std::cos(angle) : std::sin(angle)));
    };
    for (int i = 0; i < n; ++i)
        soup.push_back(triangle(i + 1, {0.5f, 0.5f, 0.5f, rim(i, 0), rim(i, 1), 0.5f, rim(i + 1, 0), rim(i + 1, 1), 0.5f}));
    return soup;
}

// Moving triangles: a static soup's triangles moved by up to `travel` over intervals that
// start in [0, 0.5] and end in [0.5, 1] (every fourth over the whole frame).
inline std::vector<SimpleMovingTriangle> randomMovingSoup(int n, unsigned seed, float travel = 0.2f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> half(0.0f, 0.5f), move(-travel, travel);
    const std::vector<SimpleStaticTriangle> base = randomSoup(n, seed + 1);
    std::vector<SimpleMovingTriangle> soup(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SimpleMovingTriangle& t = soup[static_cast<size_t>(i)];
        float shift[3];
        for (float& s : shift) s = move(rng);
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                t.v[0][j][k] = base[static_cast<size_t>(i)].v[j][k];
                t.v[1][j][k] = t.v[0][j][k] + shift[k] + move(rng) * 0.1f;
            }
        if (i % 4 != 0) {
            t.t0 = half(rng);
            t.t1 = 0.5f + half(rng);
        }
        t.primitiveId = static_cast<uint32_t>(i + 1);
    }
    return soup;
}

// A ray from origin along dir (not normalised), with the inverse direction and signs set.
inline RayServerRay makeRay(const double origin[3], const float dir[3], int threadIndex = 0) {
    RayServerRay ray;
    ray.origin = QUtils::TracePoint(origin[0], origin[1], origin[2]);
    ray.dir = QUtils::Vector(dir[0], dir[1], dir[2]);
    for (int k = 0; k < 3; ++k) {
        const double inv = 1.0 / static_cast<double>(dir[k]);
        ray.invDir[k] = std::max(-1e18, std::min(1e18, inv));
        ray.dirNegative[k] = dir[k] < 0.0f ? 1 : 0;
    }
    ray.threadIndex = threadIndex;
    return ray;
}

typedef std::array<double, 3> Point;

// A point on each triangle (at the start time for moving ones), for rays to aim at.
template <class Soup>
std::vector<Point> targetsOn(const Soup& soup) {
    std::mt19937 rng(99u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Point> points;
    for (const auto& t : soup) {
        const auto& v = vertices(t);
        double a = unit(rng), b = unit(rng);
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        Point p;
        for (int k = 0; k < 3; ++k) p[k] = v[0][k] + a * (v[1][k] - v[0][k]) + b * (v[2][k] - v[0][k]);
        points.push_back(p);
    }
    return points;
}

// Rays from around the unit cube towards points inside it (half of them towards the targets
// when there are any), some starting inside, some with a near or far limit, a skip id or
// culling bits, at random times.
inline std::vector<RayServerRay> randomRays(int n, unsigned seed, int skipIdRange,
                                            const std::vector<Point>& targets = {}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> around(-0.5, 1.5), inside(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 15);
    std::uniform_int_distribution<size_t> pickTarget(0, targets.empty() ? 0 : targets.size() - 1);
    std::vector<RayServerRay> rays;
    for (int i = 0; i < n; ++i) {
        double o[3], target[3];
        for (int k = 0; k < 3; ++k) {
            o[k] = i % 5 == 0 ? inside(rng) : around(rng);
            target[k] = inside(rng);
        }
        if (!targets.empty() && i % 2 == 0) {
            const Point& p = targets[pickTarget(rng)];
            for (int k = 0; k < 3; ++k) target[k] = p[k];
        }
        float d[3];
        for (int k = 0; k < 3; ++k) d[k] = static_cast<float>(target[k] - o[k]);
        if (i % 7 == 0) d[i % 3] = 0.0f;  // parallel to a plane
        RayServerRay ray = makeRay(o, d);
        const int p = pick(rng);
        if (p < 4) ray.flags = static_cast<uint8_t>(p);  // culling 0 to 3
        if (p == 5) ray.tmin = 0.3;
        if (p == 6) ray.tmax = 0.6;
        if (p >= 7 && skipIdRange > 0) ray.skipID = static_cast<uint32_t>(1 + (i % skipIdRange));
        ray.time = static_cast<float>(inside(rng));
        rays.push_back(ray);
    }
    return rays;
}

// The closest hit by testing every triangle, without a tree.
inline int bruteForce(const std::vector<SimpleStaticTriangle>& soup, RayServerRay& ray) {
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    int found = 0;
    for (const SimpleStaticTriangle& t : soup) {
        if (t.primitiveId == ray.skipID) continue;
        double v0[3], e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            v0[k] = t.v[0][k];
            e1[k] = static_cast<double>(t.v[1][k]) - t.v[0][k];
            e2[k] = static_cast<double>(t.v[2][k]) - t.v[0][k];
        }
        QUtils::rayserver::TriangleHit hit;
        if (QUtils::rayserver::hitTriangle(ray, origin, v0, e1, e2, ray.flags & 3u, ray.tmin,
                                           std::min(ray.tmax, ray.hitDistance), hit)) {
            QUtils::rayserver::recordHit(ray, hit, &t, t.primitiveId);
            found = 1;
        }
    }
    return found;
}

// Moving triangles holding edges, as a built tree holds them.
struct EdgeSoup {
    explicit EdgeSoup(const std::vector<SimpleMovingTriangle>& soup) : triangles(soup) {
        for (SimpleMovingTriangle& t : triangles) t.storeEdges();
    }
    std::vector<SimpleMovingTriangle> triangles;
};

// The same for moving triangles, at the ray's time.
inline int bruteForce(const EdgeSoup& soup, RayServerRay& ray) {
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    int found = 0;
    for (const SimpleMovingTriangle& t : soup.triangles) {
        if (t.primitiveId == ray.skipID || (ray.time - t.t0) * (ray.time - t.t1) > 0.0f) continue;
        const float f = t.fraction(ray.time);
        double at[3][3];
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) at[j][k] = t.v[0][j][k] + (t.v[1][j][k] - t.v[0][j][k]) * f;
        QUtils::rayserver::TriangleHit hit;
        if (QUtils::rayserver::hitTriangle(ray, origin, at[0], at[1], at[2], ray.flags & 3u, ray.tmin,
                                           std::min(ray.tmax, ray.hitDistance), hit)) {
            QUtils::rayserver::recordHit(ray, hit, &t, t.primitiveId);
            found = 1;
        }
    }
    return found;
}

// The part of a hit the tests compare.
struct Answer {
    int found;
    uint32_t id;
    double distance;
    float weights[3];

    bool operator==(const Answer& o) const {
        return found == o.found && id == o.id && distance == o.distance && weights[0] == o.weights[0] &&
               weights[1] == o.weights[1] && weights[2] == o.weights[2];
    }
};

inline Answer answerOf(int found, const RayServerRay& ray) {
    return {found, found ? ray.hitID : 0u, found ? ray.hitDistance : 0.0,
            {ray.hitBary[0], ray.hitBary[1], ray.hitBary[2]}};
}

// Keeps every message; stops the preparation after a number of stop queries.
class StopDuringPreparation : public QUtils::ProgressCallback {
public:
    explicit StopDuringPreparation(int queries) : remaining(queries) {}
    int getAbort() override { return remaining-- <= 0; }
    int getAbortInner() override { return 0; }

private:
    int remaining;
};

// Records a build's messages (level and text), phases and indents, in order.
class CallRecorder : public QUtils::ProgressCallback {
public:
    std::vector<std::string> calls;

    void beginIndent() override { record("beginIndent"); }
    void endIndent() override { record("endIndent"); }
    void startPhase() override { record("startPhase"); }
    void endPhase() override { record("endPhase"); }

protected:
    void message(int level, const char* text) override { record(std::to_string(level) + " " + text); }

private:
    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::mutex lock;
};

}  // namespace rstest
