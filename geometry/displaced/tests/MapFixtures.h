// Samplers and helpers for the 2D displacement map and height-field face tests.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "geometry/displaced/DisplacedTri2d.h"
#include "geometry/displaced/DisplacementMap2d.h"
#include "geometry/mesh/tests/VectorExpect.h"

namespace disptest {

using namespace QUtils;

// A sampler from a function of (u, v); counts its calls.
class FunctionSampler : public TextureSampler {
public:
    explicit FunctionSampler(std::function<float(float, float)> f) : f(std::move(f)) {}
    float sample(float u, float v, int threadIndex) override {
        calls.fetch_add(1, std::memory_order_relaxed);
        return f(u, v);
    }
    std::function<float(float, float)> f;
    std::atomic<long> calls{0};
};

struct MapParams {
    float amount = 1.0f;
    float shift = 0.0f;
    int resolution = 9;
    int precision = 8;
    int tightBounds = 0;
    int waterOn = 0;
    float water = 0.0f;
};

// A sampled map with its tree, on the calling thread.
inline std::unique_ptr<DisplacementMap2d> buildMap(TextureSampler& sampler, const MapParams& params,
                                                   ThreadManager* threads = nullptr, int threadCount = 1) {
    auto map = std::make_unique<DisplacementMap2d>();
    DisplacementMapSettings s{&sampler, params.amount, params.shift, params.waterOn, params.water,
                              params.precision, params.resolution, 0, params.tightBounds};
    map->init(s, nullptr, threads, threadCount);
    map->buildTree(nullptr);
    return map;
}

// A face over the map: positions, normals and mesh UVs (derivatives from them); mirrored flag
// and bounds set up as the displaced primitive does.
inline void setUpFace(StaticDisplacedTri2d& f, const DisplacementMap2d& map, const Vector p[3], const Vector n[3],
                      const float u[3], const float v[3]) {
    const Vector e1 = p[1] - p[0], e2 = p[2] - p[0];
    const float du1 = u[1] - u[0], dv1 = v[1] - v[0], du2 = u[2] - u[0], dv2 = v[2] - v[0];
    const float det = du1 * dv2 - du2 * dv1;
    const Vector dPdu = det != 0.0f ? (e1 * dv2 - e2 * dv1) / det : Vector();
    const Vector dPdv = det != 0.0f ? (e2 * du1 - e1 * du2) / det : Vector();
    for (int i = 0; i < 3; ++i) {
        f.p[i] = p[i];
        f.n[i] = n[i];
        f.u[i] = u[i];
        f.v[i] = v[i];
        f.dPdu[i] = dPdu;
        f.dPdv[i] = dPdv;
    }
    f.map = &map;
    f.mirrored = isUVMirrored(p, u, v) ? 1 : 0;
    f.initBounds();
}

// The lower-left triangle of the unit square, UVs equal to the positions scaled by uvScale
// and moved by uvOffset.
inline void unitFace(StaticDisplacedTri2d& f, const DisplacementMap2d& map, float uvScale = 1.0f,
                     float uOffset = 0.0f, bool mirror = false) {
    const Vector p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    float u[3] = {uOffset, uOffset + uvScale, uOffset}, v[3] = {0.0f, 0.0f, uvScale};
    if (mirror) {
        u[1] = uOffset - uvScale;
    }
    setUpFace(f, map, p, n, u, v);
}

inline RayRecord downRay(double x, double y, double z = 5.0) {
    RayRecord r;
    r.origin = TracePoint(x, y, z);
    r.dir = Vector(0, 0, -1);
    return r;
}

}  // namespace disptest
