// Fur: hairs generated per second (K = 8 and 32), the split-bounds cost of one fur face with 10,
// 100 and 1000 hairs (every hair regenerated per call, and from hair samples cached once for a
// build, with the ratio of the two), and hit set-ups per second with the heap allocations per
// set-up (must be 0). The fur grows on a GeomStaticMesh quad.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "geometry/hair/plugin/GeomHair.h"
#include "geometry/hair/plugin/GeomHairInstance.h"
#include "geometry/hair/HairSplit.h"
#include "geometry/hair/plugin/HairyMeshPrimitive.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

GeomHairPluginDesc& furDesc() {
    static GeomHairPluginDesc desc;
    return desc;
}

// The unit square with fur of K knots and the given hairs per face, compiled for one sample.
struct FurBenchScene {
    SceneHost host;
    GeomHairInstance* instance = nullptr;
    HairyMeshPrimitive<0>* fur = nullptr;
    StaticFurFace face;

    FurBenchScene(int knots, int perFace) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        furDesc().registerPlugin(&host);
        Plugin* mesh = host.createPlugin("GeomStaticMesh");
        const std::vector<Vector> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        host.setParam(mesh, "vertices", ParamItem::vectorList(corners));
        host.setParam(mesh, "faces", ParamItem::intList({0, 1, 2, 0, 2, 3}));
        Plugin* hair = host.createPlugin("GeomHair");
        host.setParam(hair, "mesh", ParamItem::fromPlugin(mesh));
        host.setParam(hair, "hair_knots", ParamItem::fromInt(knots));
        host.setParam(hair, "perFace", ParamItem::fromInt(perFace));
        host.setParam(hair, "length_base", ParamItem::fromFloat(1.0f));
        host.renderBegin();
        host.frameBegin(0.0);
        auto* source = static_cast<StaticGeomSourceInterface*>(hair->getInterface(InterfaceIDs::StaticGeomSource));
        instance = static_cast<GeomHairInstance*>(
            source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1));
        const TraceTransform identity(1);
        const double time = 0.0;
        instance->compileGeometry(&host.getRenderer(), &identity, &time, 1);
        fur = instance->primitives.staticPrimitive;
        fur->setUpFace(0, 0, face);
    }
    ~FurBenchScene() {
        instance->clearGeometry(&host.getRenderer());
        delete instance;
        host.frameEnd();
        host.renderEnd();
    }
};

void BM_HairsGenerated(benchmark::State& state) {
    const int K = int(state.range(0));
    FurBenchScene scene(K, 1000);
    std::vector<Vector> P(static_cast<size_t>(K)), S(static_cast<size_t>(K)), U(static_cast<size_t>(K));
    long long hairs = 0;
    int h = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.fur->generateHair(int(scene.face.primitiveId), h, scene.face.corners,
                                                         scene.face.cornerNormals, P.data(), S.data(), U.data()));
        h = (h + 1) % 1000;
        ++hairs;
    }
    state.counters["hairs_per_s"] = benchmark::Counter(double(hairs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HairsGenerated)->Arg(8)->Arg(32);

void BM_FurFaceSplit(benchmark::State& state) {
    FurBenchScene scene(8, int(state.range(0)));
    StaticBox lower, upper;
    for (auto _ : state) {
        scene.face.splitBBox(0, 0.5f, lower, upper);
        benchmark::DoNotOptimize(lower);
    }
    state.counters["hairs"] = double(state.range(0));
}
BENCHMARK(BM_FurFaceSplit)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The knot positions and the pad of every hair of a face, generated once (as a tree build could
// keep them for the face's splits); a split then clips the cached padded edges instead of
// regenerating the hairs.
struct CachedFurSplit {
    int K = 0;
    std::vector<Vector> positions;  // per hair, K knots
    std::vector<float> pads;        // per hair

    explicit CachedFurSplit(StaticFurFace& face) {
        HairGenerator* g = face.generator;
        K = g->getDefaultNumKnots();
        const float thickness = g->getThicknessBase();
        std::vector<Vector> P(static_cast<size_t>(K)), S(static_cast<size_t>(K)), U(static_cast<size_t>(K));
        for (int h = 0; h < face.hairCount; ++h) {
            if (!g->generateHair(int(face.primitiveId), h, face.corners, face.cornerNormals, P.data(), S.data(),
                                 U.data()))
                continue;
            positions.insert(positions.end(), P.begin(), P.end());
            pads.push_back(hairPadding(S.data(), U.data(), K, thickness));
        }
    }
    void split(int axis, float value, StaticBox& lower, StaticBox& upper) const {
        lower.makeEmpty();
        upper.makeEmpty();
        for (size_t hair = 0; K >= 2 && hair < pads.size(); ++hair) {
            const Vector* P = positions.data() + hair * size_t(K);
            for (int k = 1; k < K; ++k) clipPaddedEdge(P[k - 1], P[k], pads[hair], axis, value, lower, upper);
        }
        closeSplit(axis, value, lower, upper);
    }
};

bool sameBoxes(const StaticBox& a, const StaticBox& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Seconds per call of f, over enough calls to fill about 20 ms.
template <class F>
double secondsPerCall(F f) {
    using Clock = std::chrono::steady_clock;
    long calls = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    do {
        f();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.02);
    return elapsed / double(calls);
}

void BM_FurFaceSplitCached(benchmark::State& state) {
    FurBenchScene scene(8, int(state.range(0)));
    const auto fillStart = std::chrono::steady_clock::now();
    const CachedFurSplit cached(scene.face);
    const double fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count();
    StaticBox lower, upper, expectedLower, expectedUpper;
    for (int axis = 0; axis < 3; ++axis)
        for (float value : {-0.1f, 0.25f, 0.5f, 0.9f}) {
            scene.face.splitBBox(axis, value, expectedLower, expectedUpper);
            cached.split(axis, value, lower, upper);
            if (!sameBoxes(lower, expectedLower) || !sameBoxes(upper, expectedUpper)) {
                state.SkipWithError("cached split differs from the regenerating one");
                return;
            }
        }
    for (auto _ : state) {
        cached.split(0, 0.5f, lower, upper);
        benchmark::DoNotOptimize(lower);
    }
    const double regenerating = secondsPerCall([&] {
        scene.face.splitBBox(0, 0.5f, lower, upper);
        benchmark::DoNotOptimize(lower);
    });
    const double fromCache = secondsPerCall([&] {
        cached.split(0, 0.5f, lower, upper);
        benchmark::DoNotOptimize(lower);
    });
    state.counters["hairs"] = double(state.range(0));
    state.counters["cache_fill_us"] = fillSeconds * 1e6;
    state.counters["regenerating_over_cached"] = regenerating / fromCache;
}
BENCHMARK(BM_FurFaceSplitCached)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FurHitSetUp(benchmark::State& state) {
    FurBenchScene scene(8, 10);
    // A ray down the middle of the square through the fur: find a hit to set up repeatedly.
    RayRecord ray;
    IntersectionData record;
    bool found = false;
    for (int i = 0; i < 400 && !found; ++i) {
        ray = RayRecord();
        ray.origin = TracePoint(-1.0, double(i) / 400.0, 0.5);
        ray.dir = Vector(1, 0, 0);
        found = scene.host.getRenderer().collector.intersect(ray, record) != 0;
    }
    if (!found) {
        state.SkipWithError("no hair hit");
        return;
    }
    long long setUps = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        scene.fur->setupHit(ray, record);
        allocations += tAllocations - before;
        ++setUps;
    }
    benchmark::DoNotOptimize(record);
    state.counters["setups_per_s"] = benchmark::Counter(double(setUps), benchmark::Counter::kIsRate);
    state.counters["allocations_per_setup"] = double(allocations) / double(setUps);
}
BENCHMARK(BM_FurHitSetUp);

}  // namespace
