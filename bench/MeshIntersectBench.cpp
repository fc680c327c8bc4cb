// Mesh face-tree build and single-ray closest-hit queries over generated meshes (a tessellated
// sphere and a triangle soup) with incoherent rays, on one thread and on all threads the
// process may run on. When the Embree 3 kernels are installed, the same meshes and rays run
// through them side by side as a reference figure, and a closing table gives ours against
// the reference in the same run.
//
// Rows:
//   build/<mesh>/<threads>/<ours|ref>: build time (median of the timed builds, after one
//     untimed warm-up build that also starts the workers); counters: bytes per face of the
//     structure built and kept (ours: also the memory figure the build reports), the median build's wall and process CPU time, and cpu_per_wall, the
//     process CPU time over wall time while building (about 1 when the build runs on one
//     thread).
//   rays/<mesh>/<ours|ref>/threads:N: rays/s (items_per_second; by the thread's CPU time on
//     one thread, by wall time on several), hit ratio, heap allocations
//     per ray made by the tracing thread through operator new (must be 0 for ours; the
//     reference allocates through its own aligned allocator, which this does not see).
// Each build row runs alone: the meshes and scenes prepared for the ray rows are released
// first, so no other device's workers are alive. On a machine shared with other work, the
// one-thread figures of the closing table are CPU times (a thread that waits for a processor
// does not count), the all-thread ones wall times; with --benchmark_repetitions=N the table
// takes the median of the repetitions. Default meshes have about 100,000 faces; set
// QUIL_BENCH_LARGE=1 to add meshes of about 1,000,000 faces.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "MeshBenchScenes.h"
#include "bench/AllocationCounter.h"
#include "qutils/RayRecord.h"
#include "qutils/ThreadManager.h"

#ifdef QUIL_BENCH_EMBREE
#include "ReferenceRays.h"
#endif

namespace {

using meshbench::Geometry;
using meshbench::Ray;
using meshbench::geometries;
using meshbench::rays;
using QUtils::Vector;

int allThreads() { return benchthreads::usableProcessors(); }

QUtils::ThreadManager& threadManager() {
    static QUtils::ThreadManager manager(allThreads());
    return manager;
}

double processCpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Figures of one mesh for the closing table, by kind ("ours", "ref") and thread count: every
// repetition's value, e.g. "build_ms/ours/1", "rays/ref/6", "bytes/ours".
struct Figures {
    std::map<std::string, std::vector<double>> values;
    void add(const std::string& key, double value) { values[key].push_back(value); }
    double median(const std::string& key) {
        std::vector<double>& v = values[key];
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};
std::map<std::string, Figures>& table() {
    static std::map<std::string, Figures> figures;
    return figures;
}

// Times build iterations one by one: wall and process CPU time of the timed part only.
class BuildTimer {
public:
    void start() {
        cpu0 = processCpuSeconds();
        wall0 = std::chrono::steady_clock::now();
    }
    void stop(benchmark::State& state) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = processCpuSeconds() - cpu0;
        cpuSum += cpu;
        wallSum += wall;
        walls.push_back(wall);
        cpus.push_back(cpu);
        state.SetIterationTime(wall);
    }
    double medianWallMs() { return medianMs(walls); }
    double medianCpuMs() { return medianMs(cpus); }
    double cpuPerWall() const { return wallSum > 0.0 ? cpuSum / wallSum : 0.0; }

private:
    static double medianMs(std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        return times.empty() ? 0.0 : 1e3 * times[times.size() / 2];
    }

    double cpu0 = 0.0, cpuSum = 0.0, wallSum = 0.0;
    std::chrono::steady_clock::time_point wall0;
    std::vector<double> walls, cpus;
};

// The meshes and scenes prepared for the ray rows, one of each kind at a time.
struct PreparedMesh {
    meshtest::MeshSource source;
    std::unique_ptr<MeshInfoTime> mesh;
};
std::mutex preparedLock;
std::unique_ptr<PreparedMesh> preparedOurs;
size_t preparedOursIndex = 0;

void releasePrepared();

void recordBuild(const std::string& mesh, const char* kind, int threads, BuildTimer& timer, double bytesPerFace,
                 benchmark::State& state) {
    Figures& f = table()[mesh];
    // One thread: its CPU time; several: the wall time they take.
    const double ms = threads == 1 ? timer.medianCpuMs() : timer.medianWallMs();
    f.add("build_ms/" + std::string(kind) + "/" + std::to_string(threads), ms);
    f.add("bytes/" + std::string(kind), bytesPerFace);
    state.counters["bytes_per_face"] = bytesPerFace;
    state.counters["cpu_per_wall"] = timer.cpuPerWall();
    state.counters["wall_ms"] = timer.medianWallMs();
    state.counters["cpu_ms"] = timer.medianCpuMs();
}

void buildTree(benchmark::State& state, size_t index, bool all) {
    releasePrepared();
    meshtest::MeshSource source;
    auto mesh = meshbench::makeMesh(source, geometries()[index].geometry);
    QUtils::ThreadManager* manager = all ? &threadManager() : nullptr;
    // Warm-up: the first build also starts the workers and faults in the allocator's pages.
    mesh->buildFaceTree(manager);
    mesh->releaseFaceTree();
    BuildTimer timer;
    double bytes = 0.0, figure = 0.0;
    for (auto _ : state) {
        timer.start();
        figure = double(mesh->buildFaceTree(manager));
        timer.stop(state);
        bytes = double(mesh->faceTreeHeldBytes());
        mesh->releaseFaceTree();
    }
    state.counters["figure_per_face"] = figure / double(mesh->getNumFaces());
    recordBuild(geometries()[index].name, "ours", all ? allThreads() : 1, timer,
                bytes / double(mesh->getNumFaces()), state);
}

MeshInfo& preparedMesh(size_t index) {
    std::lock_guard<std::mutex> guard(preparedLock);
    if (!preparedOurs || preparedOursIndex != index) {
        preparedOurs.reset();
        preparedOurs.reset(new PreparedMesh);
        preparedOurs->mesh = meshbench::makeMesh(preparedOurs->source, geometries()[index].geometry);
        preparedOurs->mesh->buildFaceTree(&threadManager());
        preparedOursIndex = index;
    }
    return *preparedOurs->mesh;
}

// Rays of one benchmark thread: each walks its own stretch of the rays.
template <class Trace>
void traceRays(benchmark::State& state, Trace&& trace) {
    const std::vector<Ray>& all = rays();
    size_t next = (all.size() / size_t(state.threads())) * size_t(state.thread_index());
    long long hits = 0, traced = 0;
    const long long allocationsBefore = tAllocations;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) hits += trace(all[next++ & (all.size() - 1)]);
        traced += 256;
    }
    const long long allocations = tAllocations - allocationsBefore;
    state.SetItemsProcessed(traced);
    state.counters["hit_ratio"] = benchmark::Counter(double(hits) / double(traced), benchmark::Counter::kAvgThreads);
    state.counters["allocs_per_ray"] =
        benchmark::Counter(double(allocations) / double(traced), benchmark::Counter::kAvgThreads);
}

void intersect(benchmark::State& state, size_t index) {
    MeshInfo& mesh = preparedMesh(index);
    traceRays(state, [&mesh](const Ray& r) {
        QUtils::RayRecord record;
        record.origin = QUtils::TracePoint(r.origin[0], r.origin[1], r.origin[2]);
        record.dir = Vector(r.dir[0], r.dir[1], r.dir[2]);
        return mesh.intersectRay(record, 0);
    });
}

#ifdef QUIL_BENCH_EMBREE
// The reference kernels: a device with a given thread count, and scenes of one triangle
// geometry over the same vertices and faces. The device's memory monitor counts the bytes a
// scene commit adds (the acceleration structure; the geometry buffers exist before).
struct EmbreeDevice {
    RTCDevice device = nullptr;
    std::atomic<long long> bytes{0};

    explicit EmbreeDevice(int threads) {
        device = rtcNewDevice(("threads=" + std::to_string(threads)).c_str());
        rtcSetDeviceMemoryMonitorFunction(device, &EmbreeDevice::monitor, this);
    }
    ~EmbreeDevice() { rtcReleaseDevice(device); }
    static bool monitor(void* self, ssize_t delta, bool) {
        static_cast<EmbreeDevice*>(self)->bytes += delta;
        return true;
    }
};

struct EmbreeScene {
    RTCScene scene = nullptr;

    EmbreeScene(EmbreeDevice& device, const Geometry& g) {
        scene = rtcNewScene(device.device);
        RTCGeometry geometry = rtcNewGeometry(device.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), g.vertices.size()));
        for (size_t i = 0; i < g.vertices.size(); ++i)
            for (int k = 0; k < 3; ++k) v[3 * i + k] = g.vertices[i][k];
        unsigned* f = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), g.faces.size() / 3));
        for (size_t i = 0; i < g.faces.size(); ++i) f[i] = unsigned(g.faces[i]);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    void commit() { rtcCommitScene(scene); }
    ~EmbreeScene() { rtcReleaseScene(scene); }
};

void embreeBuild(benchmark::State& state, size_t index, bool all) {
    releasePrepared();
    const Geometry& g = geometries()[index].geometry;
    EmbreeDevice device(all ? allThreads() : 1);
    {
        EmbreeScene warmUp(device, g);
        warmUp.commit();
    }
    BuildTimer timer;
    double bytes = 0.0;
    for (auto _ : state) {
        std::unique_ptr<EmbreeScene> scene(new EmbreeScene(device, g));
        const long long before = device.bytes.load();
        timer.start();
        scene->commit();
        timer.stop(state);
        bytes = double(device.bytes.load() - before);
        scene.reset();
    }
    recordBuild(geometries()[index].name, "ref", all ? allThreads() : 1, timer, bytes / double(g.faces.size() / 3),
                state);
}

std::unique_ptr<EmbreeDevice> preparedDevice;
std::unique_ptr<EmbreeScene> preparedScene;
size_t preparedSceneIndex = 0;

EmbreeScene& preparedEmbree(size_t index) {
    std::lock_guard<std::mutex> guard(preparedLock);
    if (!preparedScene || preparedSceneIndex != index) {
        preparedScene.reset();
        if (!preparedDevice) preparedDevice.reset(new EmbreeDevice(allThreads()));
        preparedScene.reset(new EmbreeScene(*preparedDevice, geometries()[index].geometry));
        preparedScene->commit();
        preparedSceneIndex = index;
    }
    return *preparedScene;
}

void embreeIntersect(benchmark::State& state, size_t index) {
    EmbreeScene& scene = preparedEmbree(index);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    traceRays(state, [&scene, &context](const Ray& r) {
        RTCRayHit rh = referenceRay(float(r.origin[0]), float(r.origin[1]), float(r.origin[2]), r.dir[0], r.dir[1],
                                    r.dir[2]);
        rtcIntersect1(scene.scene, &context, &rh);
        return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID ? 1 : 0;
    });
}
#endif

void releasePrepared() {
    std::lock_guard<std::mutex> guard(preparedLock);
    preparedOurs.reset();
#ifdef QUIL_BENCH_EMBREE
    preparedScene.reset();
    preparedDevice.reset();
#endif
}

// Keeps the ray rates of the runs for the closing table, and reports as the console does.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred || name.compare(0, 5, "rays/") != 0) continue;
            const size_t meshEnd = name.find('/', 5);
            const std::string mesh = name.substr(5, meshEnd - 5), kind = name.substr(meshEnd + 1);
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                table()[mesh].add("rays/" + kind + "/" + std::to_string(run.threads), rate->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printTable() {
    const std::string n = std::to_string(allThreads());
    std::printf("\nOurs against the reference, same run (rays and build: >1 is faster; bytes: <1 is smaller)\n");
    std::printf("%-12s %10s %10s %10s %10s %10s %10s %10s %10s\n", "mesh", "rays 1", ("rays " + n).c_str(), "build 1",
                ("build " + n).c_str(), "speedup", "ref spdup", "bytes/f", "ref b/f");
    for (auto& entry : table()) {
        Figures& f = entry.second;
        auto ratio = [&f](const std::string& a, const std::string& b) {
            const double x = f.median(a), y = f.median(b);
            return y > 0.0 ? x / y : 0.0;
        };
        std::printf("%-12s %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.1f %10.1f\n", entry.first.c_str(),
                    ratio("rays/ours/1", "rays/ref/1"), ratio("rays/ours/" + n, "rays/ref/" + n),
                    ratio("build_ms/ref/1", "build_ms/ours/1"), ratio("build_ms/ref/" + n, "build_ms/ours/" + n),
                    ratio("build_ms/ours/1", "build_ms/ours/" + n), ratio("build_ms/ref/1", "build_ms/ref/" + n),
                    f.median("bytes/ours"), f.median("bytes/ref"));
    }
    std::fflush(stdout);
}

void registerAll() {
    const int threads = allThreads();
    for (size_t i = 0; i < geometries().size(); ++i) {
        const std::string& name = geometries()[i].name;
        for (bool all : {false, true}) {
            const std::string count = all ? std::to_string(threads) : "1";
            benchmark::RegisterBenchmark(("build/" + name + "/" + count + "/ours").c_str(), buildTree, i, all)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
#ifdef QUIL_BENCH_EMBREE
            benchmark::RegisterBenchmark(("build/" + name + "/" + count + "/ref").c_str(), embreeBuild, i, all)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
#endif
        }
        benchmark::RegisterBenchmark(("rays/" + name + "/ours").c_str(), intersect, i)->Threads(1)->MinTime(0.3);
        benchmark::RegisterBenchmark(("rays/" + name + "/ours").c_str(), intersect, i)
            ->Threads(threads)->UseRealTime()->MinTime(0.3);
#ifdef QUIL_BENCH_EMBREE
        benchmark::RegisterBenchmark(("rays/" + name + "/ref").c_str(), embreeIntersect, i)->Threads(1)->MinTime(0.3);
        benchmark::RegisterBenchmark(("rays/" + name + "/ref").c_str(), embreeIntersect, i)
            ->Threads(threads)->UseRealTime()->MinTime(0.3);
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    releasePrepared();
    printTable();
    benchmark::Shutdown();
    return 0;
}
