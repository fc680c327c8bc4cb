// NURBS instances over the stand-in core.
//
// FirstImage: 100 trimmed bicubic patches (instances of one surface, 10 x 10 side by side, a
// square hole in each), compiled and traced with 24 x 24 vertical rays, once with on-demand
// partitions and once with every triangle made at compile time. Counters: partitions_ms and
// static_ms, the two times to the first image; ratio, partitions over static (below 1: the
// partitions reach the image sooner).
// Expansion: every partition of eight patches generated and freed, on 1 and 8 threads (thread
// t works on patch t, on a pool started before the timed loop); triangles per second
// (items_per_second).
// HitSetup: hit set-up of precomputed hits plus the UVW basis query of the hit; hits per
// second and allocs_per_hit (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/AllocationCounter.h"
#include "geometry/nurbs/plugin/GeomStaticNURBS.h"
#include "geometry/nurbs/plugin/StaticNurbsInstance.h"
#include "geometry/nurbs/plugin/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/plugin/StaticNurbsPartitionPrimitive.h"
#include "geometry/nurbs/plugin/TrimsComplexPlugin.h"
#include "qutils/ParamValue.h"
#include "qutils/SceneHost.h"
#include "qutils/ThreadManager.h"

namespace {

using namespace QUtils;

ParamItem saddleGrid() {
    std::vector<ParamItem> rows;
    for (int i = 0; i < 4; ++i) {
        std::vector<Vector> row;
        for (int j = 0; j < 4; ++j) row.push_back(Vector(i / 3.0f, j / 3.0f, i * j / 9.0f));
        rows.push_back(ParamItem::vectorList(row));
    }
    return ParamItem::list(rows);
}

ParamItem unitWeights() {
    std::vector<ParamItem> rows(4, ParamItem::floatList({1, 1, 1, 1}));
    return ParamItem::list(rows);
}

// One surface and its patches placed side by side, each an instance.
class PatchField {
public:
    // fine: a flatness limit that no piece meets, so the subdivision uses its whole budget.
    PatchField(int threads, bool generateStatic, bool trimmed, bool fine) : renderer(host.getRenderer()) {
        static GeomStaticNURBSDesc surfaceDesc;
        static TrimsComplexPluginDesc trimsDesc;
        surfaceDesc.registerPlugin(&host);
        trimsDesc.registerPlugin(&host);
        surface = static_cast<GeomStaticNURBS*>(host.createPlugin("GeomStaticNURBS"));
        host.setParam(surface, "cvs", saddleGrid());
        host.setParam(surface, "weights", unitWeights());
        if (fine) host.setParam(surface, "flatnessCoef", ParamItem::fromFloat(1e-6f));
        host.setParam(surface, "generateStatic", ParamItem::fromBool(generateStatic));
        if (trimmed) {
            Plugin* trims = host.createPlugin("TrimmingRegionsComplex");
            host.setParam(trims, "count", ParamItem::intList({1, 1, 1, 5, 5, 1, -1, 0, 1, 5, 5, 1, -1, -1}));
            host.setParam(trims, "cvs", ParamItem::floatList({0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0.3f, 0.3f, 0.7f, 0.3f,
                                                              0.7f, 0.7f, 0.3f, 0.7f, 0.3f, 0.3f}));
            host.setParam(trims, "knots", ParamItem::floatList({0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
            host.setParam(surface, "trimsComplex", ParamItem::fromPlugin(trims));
        }
        renderer.setThreadCount(threads);
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~PatchField() {
        renderer.collector.freeAll();
        for (StaticNurbsInstance* instance : instances) surface->deleteInstance(instance);
        renderer.collector.reset();
        host.frameEnd();
        host.renderEnd();
    }

    void compile(int columns, int rows) {
        const double time = 0.0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                auto* instance = static_cast<StaticNurbsInstance*>(
                    surface->newInstance(nullptr, nullptr, 1, nullptr, nullptr, TraceTransform(1), 2, nullptr, 1));
                const TraceTransform at(Matrix(1.0f), TracePoint(x, y, 0));
                instance->compileGeometry(&renderer, &at, &time, 1);
                instances.push_back(instance);
            }
    }

    // Vertical rays over the field, n x n; the number of hits.
    int trace(int n, double width, double height) {
        int hits = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                RayRecord ray;
                ray.origin = TracePoint((i + 0.5) * width / n, (j + 0.5) * height / n, 5.0);
                ray.dir = Vector(0, 0, -1);
                IntersectionData record;
                hits += renderer.collector.intersect(ray, record);
            }
        return hits;
    }

    SceneHost host;
    StandInRenderer& renderer;
    GeomStaticNURBS* surface = nullptr;
    std::vector<StaticNurbsInstance*> instances;
};

double firstImageSeconds(bool generateStatic) {
    const auto start = std::chrono::steady_clock::now();
    {
        PatchField field(1, generateStatic, true, false);
        field.compile(10, 10);
        benchmark::DoNotOptimize(field.trace(24, 10.0, 10.0));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FirstImage(benchmark::State& state) {
    double partitions = 0.0, all = 0.0;
    for (auto _ : state) {
        partitions += firstImageSeconds(false);
        all += firstImageSeconds(true);
    }
    const double runs = double(state.iterations());
    state.counters["partitions_ms"] = 1e3 * partitions / runs;
    state.counters["static_ms"] = 1e3 * all / runs;
    state.counters["ratio"] = partitions / all;
}
BENCHMARK(FirstImage)->Unit(benchmark::kMillisecond)->Iterations(1);

// Thread t generates and frees every partition of patches t, t + threads, ...; made[t] counts
// its triangles.
class ExpandPatches : public MultiThreaded {
public:
    ExpandPatches(PatchField& field, DynamicRaycaster& raycaster, int threads)
        : field(field), raycaster(raycaster), made(size_t(threads), 0) {}
    int run(int*, int*, int t, int threads) override {
        for (int p = t; p < 8; p += threads) {
            StaticNurbsInstanceKeyframe& kf = field.instances[size_t(p)]->keyframes[0];
            for (int i = 0; i < kf.partitions.count(); ++i) {
                StaticNurbsPartitionPrimitive& partition = *kf.partitions[i];
                partition.generateChildren(&raycaster, t);
                made[size_t(t)] += partition.triangleCount;
                partition.freeChildren(&raycaster, t);
            }
        }
        return 1;
    }
    PatchField& field;
    DynamicRaycaster& raycaster;
    std::vector<long long> made;
};

// The workers are started once, before the timed loop, so that an iteration times the
// expansion and not the making of threads.
void Expansion(benchmark::State& state) {
    const int threads = int(state.range(0));
    PatchField field(8, false, false, true);
    field.compile(8, 1);
    DynamicRaycaster raycaster;  // keeps nothing: the expansion alone is timed
    ThreadManager pool(threads);
    ExpandPatches job(field, raycaster, threads);
    for (auto _ : state) pool.runJob(threads, &job, nullptr, 0);
    long long triangles = 0;
    for (long long m : job.made) triangles += m;
    state.SetItemsProcessed(triangles);
}
BENCHMARK(Expansion)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void HitSetup(benchmark::State& state) {
    PatchField field(1, true, false, true);
    field.compile(1, 1);
    std::vector<RayRecord> hits;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            RayRecord ray;
            ray.origin = TracePoint((i + 0.5) / 32, (j + 0.5) / 32, 5.0);
            ray.dir = Vector(0, 0, -1);
            ray.shadeStamp = 5;
            if (field.renderer.collector.trace(ray)) hits.push_back(ray);
        }
    QuilContext rc;
    rc.shadeStamp = 5;
    long long allocations = 0, count = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        for (const RayRecord& ray : hits) {
            IntersectionData record;
            static_cast<GeometryGenerator*>(const_cast<void*>(ray.hitPrimitive))->setupHit(ray, record);
            rc.faceIndex = record.faceIndex;
            rc.bary = Vector(record.bary[0], record.bary[1], record.bary[2]);
            auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(record.shadeData, ShadeIDs::MappedSurface));
            benchmark::DoNotOptimize(mapped->getUVWTransform(rc, 0));
        }
        allocations += tAllocations - before;
        count += static_cast<long long>(hits.size());
    }
    state.SetItemsProcessed(count);
    state.counters["allocs_per_hit"] = count ? double(allocations) / double(count) : 0.0;
}
BENCHMARK(HitSetup);

}  // namespace
