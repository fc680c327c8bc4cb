// The SH exporter's passes over a 24 x 24 grid floor under a tilted roof and beside a wall:
// - occlusion: traced rays per second on 1 thread and on all, the merge included, each beside
//   the stand-in's bare ray loop over the same rays on one thread (ratio = bake time / bare
//   time per ray), with heap allocations per ray (only a fixed few per pass are expected);
// - bounce: one traced against one replayed interreflection bounce (mode 3, same scene), their
//   time ratio and the hit records' memory (bytes of records and mask).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "BenchThreads.h"
#include "MallocCounter.h"
#include "gi/sh/tests/ShBakeScene.h"
#include "qutils/QuilContext.h"
#include "qutils/ThreadManager.h"

namespace {

using namespace QUtils;
using namespace shtest;

void buildScene(ShBakeScene& s) {
    s.exporter.settings.subdivs = 16;
    s.meshNode("floor", grid(24));
    MeshArrays roof = quad(0.8f, 1.0f);
    roof.vertices[2].z = roof.vertices[3].z = 1.5f;
    s.meshNode("roof", roof);
    s.meshNode("wall", {{{-1, 1, 0}, {1, 1, 0}, {1, 1, 2}, {-1, 1, 2}}, {0, 1, 2, 0, 2, 3}, {{0, -1, 0}}, {0, 0, 0, 0, 0, 0}});
    s.host.getRenderer().sequence.rendererKind = RendererKinds::None;  // the benchmark calls the exporter itself
    s.bake();
}

// One bake, its results kept until endFrame.
void bakeOnce(ShBakeScene& s) {
    std::srand(7);
    s.exporter.beginFrame(&s.host.getRenderer());
}

// The rays the occlusion pass traces: every (point, direction) of positive cosine.
long countRays(const ShExporter& e) {
    long rays = 0;
    for (int o = 0; o < e.getNumObjects(); ++o) {
        const ShSamplePoints& p = e.getObject(o).points;
        for (int i = 0; i < p.sampleCount; ++i)
            for (int d = 0; d < e.getNumDirections(); ++d) rays += dot(e.getDirections()[d], p.cosineNormals()[i]) > 0.0f;
    }
    return rays;
}

// The bare loop: the same rays through the renderer's intersection, nothing else.
double bareSecondsPerRay(ShBakeScene& s) {
    ShExporter& e = s.exporter;
    StandInRenderer& r = s.host.getRenderer();
    QuilContext& rc = *r.getShadeContext(0);
    long rays = 0, hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int o = 0; o < e.getNumObjects(); ++o) {
        const ShSamplePoints& p = e.getObject(o).points;
        for (int i = 0; i < p.sampleCount; ++i) {
            const Vector origin = p.positions[i] + p.offsetNormals[i] * e.settings.rayBias;
            for (int d = 0; d < e.getNumDirections(); ++d) {
                const Vector& dir = e.getDirections()[d];
                if (!(dot(dir, p.cosineNormals()[i]) > 0.0f)) continue;
                IntersectionData hit;
                hit.clearLeading();
                rc.setRay(TracePoint(origin), dir, 16, 0.0, 0.0, 1e18);
                hits += r.intersect(rc, hit);
                ++rays;
            }
        }
    }
    benchmark::DoNotOptimize(hits);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(rays);
}

void occlusion(benchmark::State& state) {
    ShBakeScene s;
    const int threads = state.range(0) ? benchthreads::usableProcessors() : 1;
    s.setThreads(threads);
    buildScene(s);
    StandInRenderer& r = s.host.getRenderer();
    bakeOnce(s);
    const long rays = countRays(s.exporter);
    const double bare = bareSecondsPerRay(s);
    s.exporter.endFrame(&r);
    double seconds = 0.0;
    allocations = 0;
    for (auto _ : state) {
        std::srand(7);
        countingAllocations = true;
        const auto start = std::chrono::steady_clock::now();
        s.exporter.beginFrame(&r);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        countingAllocations = false;
        s.exporter.endFrame(&r);
    }
    const double n = double(state.iterations()) * double(rays);
    state.counters["threads"] = threads;
    state.counters["rays_per_s"] = n / seconds;
    state.counters["bare_rays_per_s"] = 1.0 / bare;
    state.counters["ratio_to_bare"] = (seconds / n) / bare;
    state.counters["allocs_per_ray"] = double(allocations.load()) / n;
}
BENCHMARK(occlusion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void bounce(benchmark::State& state) {
    const bool replay = state.range(0) != 0;
    ShBakeScene s;
    s.exporter.settings.mode = 3;
    s.exporter.settings.bounces = 1;
    s.exporter.settings.hitRecording = replay;
    buildScene(s);
    StandInRenderer& r = s.host.getRenderer();
    for (auto _ : state) {
        std::srand(7);
        s.exporter.beginFrame(&r);
        s.exporter.endFrame(&r);
    }
    // Memory of the records: one record per recorded hit and one bit per pair, as the
    // occlusion pass leaves them (without bounces the storage lives until the frame ends).
    s.exporter.settings.bounces = 0;
    bakeOnce(s);
    double bytes = 0.0;
    for (int o = 0; o < s.exporter.getNumObjects(); ++o) {
        const ShMeshData& object = s.exporter.getObject(o);
        for (const ShHitTable& table : object.hitTables) bytes += double(table.size() * sizeof(ShIndexPair));
        bytes += double(object.points.sampleCount) * s.exporter.getNumDirections() / 8.0;
    }
    s.exporter.endFrame(&r);
    state.counters["record_bytes"] = replay ? bytes : 0.0;
}
BENCHMARK(bounce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
