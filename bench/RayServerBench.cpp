// intersectAll rays per second over static quads, moving quads and boxed primitives, stopping
// at the closest hit or taking every hit, on one thread and on all (render threads started
// once, the batch split among them); and the lazily split primitive tree's time to its first
// hit against a query that reaches every leaf. Queries allocate nothing once a thread's level
// exists (the first query is made before timing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "BenchThreads.h"
#include "ScalingPool.h"
#include "settings/rayserver/DefaultRayServer.h"
#include "settings/rayserver/tests/PrimitiveFixtures.h"

using namespace primtest;

namespace {

enum Scene { StaticQuads, MovingQuads, Boxes };

struct Counter : RayServerCallback {
    explicit Counter(bool all) : all(all) {}
    int onIntersection(RayServerRay&, int result, int) override {
        hits += result != 0;
        return all ? 1 : 0;
    }
    bool all;
    long hits = 0;
};

// 20 000 quads (or boxes) in a 100-unit cube.
struct World {
    World(Scene scene, int threads) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> at(0.0f, 100.0f);
        for (int i = 0; i < 20000; ++i) {
            const Vector p(at(rng), at(rng), at(rng));
            const Vector q[4] = {p, p + Vector(1, 0, 0), p + Vector(1, 1, 0), p + Vector(0, 1, 0)};
            const Vector a[3] = {q[0], q[1], q[2]}, b[3] = {q[0], q[2], q[3]};
            if (scene == StaticQuads) {
                server.addStaticTriangle(nullptr, 2 * i, a);
                server.addStaticTriangle(nullptr, 2 * i + 1, b);
            } else if (scene == MovingQuads) {
                const Vector d(0.5f, 0, 0);
                const Vector a1[3] = {a[0] + d, a[1] + d, a[2] + d}, b1[3] = {b[0] + d, b[1] + d, b[2] + d};
                server.addMovingTriangle(nullptr, 2 * i, a, a1, 0.0f, 1.0f);
                server.addMovingTriangle(nullptr, 2 * i + 1, b, b1, 0.0f, 1.0f);
            } else {
                cubes.emplace_back(new Cube(p, p + Vector(1, 1, 1)));
                server.addStaticBoxPrimitive(cubes.back().get(), nullptr, i + 1);
            }
        }
        server.build(threads, nullptr, nullptr, nullptr);
    }
    DefaultRayServer server;
    std::vector<std::unique_ptr<Cube>> cubes;
};

std::vector<RayServerRay> rays(int n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(0.0f, 100.0f), dir(-0.3f, 0.3f), time(0.0f, 1.0f);
    std::vector<RayServerRay> out;
    for (int i = 0; i < n; ++i) out.push_back(boxRay(TracePoint(at(rng), at(rng), -1.0), Vector(dir(rng), dir(rng), 1.0f), time(rng)));
    return out;
}

void intersectAll(benchmark::State& state, Scene scene, bool all) {
    const int threads = int(state.range(0));
    World world(scene, threads);
    const std::vector<RayServerRay> batch = rays(4096);
    long total = 0;
    for (auto _ : state) {
        scaling::renderThreads().runOnce(threads, [&](int t) {
            Counter counter(all);
            for (size_t i = size_t(t); i < batch.size(); i += size_t(threads)) {
                RayServerRay r = batch[i];
                world.server.intersectAll(r, t, &counter, 0.0);
            }
            benchmark::DoNotOptimize(counter.hits);
        });
        total += long(batch.size());
    }
    state.counters["rays/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

const int hardware = benchthreads::usableProcessors();

BENCHMARK_CAPTURE(intersectAll, static_closest, StaticQuads, false)->Arg(1)->Arg(hardware)->UseRealTime();
BENCHMARK_CAPTURE(intersectAll, static_all, StaticQuads, true)->Arg(1)->Arg(hardware)->UseRealTime();
BENCHMARK_CAPTURE(intersectAll, moving_closest, MovingQuads, false)->Arg(1)->Arg(hardware)->UseRealTime();
BENCHMARK_CAPTURE(intersectAll, moving_all, MovingQuads, true)->Arg(1)->Arg(hardware)->UseRealTime();
BENCHMARK_CAPTURE(intersectAll, boxes_closest, Boxes, false)->Arg(1)->Arg(hardware)->UseRealTime();
BENCHMARK_CAPTURE(intersectAll, boxes_all, Boxes, true)->Arg(1)->Arg(hardware)->UseRealTime();

// The lazy tree splits only what rays reach: one ray against a sweep that reaches every leaf.
void lazyFirstHit(benchmark::State& state) {
    const std::vector<RayServerRay> sweep = rays(state.range(0) != 0 ? 20000 : 1);
    std::unique_ptr<World> world;
    for (auto _ : state) {
        state.PauseTiming();
        world.reset(new World(Boxes, 1));
        Counter counter(false);
        state.ResumeTiming();
        for (RayServerRay r : sweep) world->server.intersectAll(r, 0, &counter, 0.0);
        benchmark::DoNotOptimize(counter.hits);
    }
}
BENCHMARK(lazyFirstHit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
