// Ptex lookups as the Ptex texture makes them: every evaluation under the texture's one lock.
// Reports each filter's evaluations per second on one thread, alone (BM_OneThread) and under the
// lock on one thread and on all usable processors in the same run (and their ratio); the open time
// of a 10,000-face file, heap allocations per evaluation once the faces are loaded (expected 0),
// open plus first look-up on a tiled face, and a sweep over a file far larger than the face cache;
// the shared reference query set (mixed filters and footprints) on one thread, and one face read
// with K footprints in turn (each at another level of the face); and small reductions of large
// faces that the file does not hold, asked for by fresh filters; the cache's size and the peak
// memory while one and four filters read many large faces; look-ups that go to another face
// at every evaluation, a filter per thread, on one, four and eight threads; and look-ups of random
// faces, mostly misses or all hits, on one, two and four threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "BenchThreads.h"
#include "framework/plugin/Allocation.h"
#include "platform/ptex/PtexFile.h"
#include "platform/ptex/Ptexture.h"
#include "platform/ptex/tests/PtexTestFiles.h"

using namespace quilptex;

// Every operator new of the program goes through the framework's raw allocation: counted there.
static std::atomic<long> allocations{0};

static void* countingAllocate(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}

static const bool gCounting = (QUtils::setRawAllocationHook(countingAllocate), true);

namespace {

const std::string kLargeFile = std::string(QUIL_SHARED_DATA_DIR) + "/ptex/large-face-rgb-float.ptx";

struct Lookup {
    float u, v, uw1, vw1, uw2, vw2;
};

// Lookups spread over the 256x256 face with a small footprint.
std::vector<Lookup> lookups() {
    std::vector<Lookup> out;
    for (int i = 0; i < 1024; ++i) {
        const float u = float((i * 37) % 1000) / 1000.0f, v = float((i * 91) % 1000) / 1000.0f;
        out.push_back({u, v, 0.004f, 0.0f, 0.0f, 0.004f});
    }
    return out;
}

struct LockedTexture {
    PtexTexture* texture = nullptr;
    PtexFilter* filter = nullptr;
    std::mutex lock;
    explicit LockedTexture(int type) {
        std::string error;
        texture = PtexTexture::open(kLargeFile.c_str(), error);
        if (!texture) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        PtexFilter::Options opts;
        opts.filter = type;
        filter = PtexFilter::getFilter(texture, opts);
    }
    ~LockedTexture() {
        filter->release();
        texture->release();
    }
    void eval(const Lookup& l, float* rgb) {
        std::lock_guard<std::mutex> hold(lock);
        filter->eval(rgb, 0, 3, 0, l.u, l.v, l.uw1, l.vw1, l.uw2, l.vw2, 1.0f, 0.0f);
    }
};

// Evaluations per second over a fixed count per thread.
double evalRate(LockedTexture& tex, const std::vector<Lookup>& ls, int threads, int perThread) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            float rgb[3];
            for (int i = 0; i < perThread; ++i) tex.eval(ls[size_t(i + t) % ls.size()], rgb);
            benchmark::DoNotOptimize(rgb[0]);
        });
    for (std::thread& th : pool) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(threads) * perThread / seconds;
}

void BM_EvalScaling(benchmark::State& state) {
    LockedTexture tex(int(state.range(0)));
    const std::vector<Lookup> ls = lookups();
    const int all = benchthreads::usableProcessors();
    const int perThread = 20000;
    evalRate(tex, ls, 1, int(ls.size()));  // loads the face's levels
    double one = 0, many = 0;
    for (auto _ : state) {
        one = evalRate(tex, ls, 1, perThread);
        many = evalRate(tex, ls, all, perThread);
    }
    state.counters["evals_per_s_1_thread"] = one;
    state.counters["evals_per_s_all_threads"] = many;
    state.counters["threads"] = all;
    state.counters["scaling"] = many / one;
}
BENCHMARK(BM_EvalScaling)->DenseRange(PtexFilter::f_point, PtexFilter::f_mitchell)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// One thread, the filter alone (no texture lock): evaluations per second of each filter over the
// 1,024 look-ups above, every level they read already loaded. This row's loop was built against
// the filter code as it was at commit 7589e24 (before its texel loops were specialised and its face
// fetch made lock-free) and against today's, the two run alternately 25 times on a shared machine;
// medians in ns per evaluation, and the median of the per-round ratios:
//
//   filter       7589e24   now   speed-up
//   point          17.9    10.8    1.7x
//   bilinear      114.8    36.4    3.2x
//   box           125.6    42.1    2.8x
//   gaussian      221.3    84.8    2.7x
//   bicubic       210.9    70.7    3.0x
//   bspline       209.6    71.1    3.0x
//   catmullrom    209.9    71.3    2.9x
//   mitchell      223.3    73.4    3.0x
//
// Results are bit for bit those of 7589e24: every reference row of the shared files (channel
// offsets 0 and 1) and 640,000 random look-ups per file over every filter, with and without lerp.
void BM_OneThread(benchmark::State& state, int type) {
    LockedTexture tex(type);
    const std::vector<Lookup> ls = lookups();
    float rgb[3];
    for (const Lookup& l : ls) tex.filter->eval(rgb, 0, 3, 0, l.u, l.v, l.uw1, l.vw1, l.uw2, l.vw2, 1.0f, 0.0f);
    for (auto _ : state) {
        for (const Lookup& l : ls)
            tex.filter->eval(rgb, 0, 3, 0, l.u, l.v, l.uw1, l.vw1, l.uw2, l.vw2, 1.0f, 0.0f);
        benchmark::DoNotOptimize(rgb[0]);
    }
    state.counters["evals_per_s"] = benchmark::Counter(double(state.iterations()) * double(ls.size()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_OneThread, point, PtexFilter::f_point);
BENCHMARK_CAPTURE(BM_OneThread, bilinear, PtexFilter::f_bilinear);
BENCHMARK_CAPTURE(BM_OneThread, box, PtexFilter::f_box);
BENCHMARK_CAPTURE(BM_OneThread, gaussian, PtexFilter::f_gaussian);
BENCHMARK_CAPTURE(BM_OneThread, bicubic, PtexFilter::f_bicubic);
BENCHMARK_CAPTURE(BM_OneThread, bspline, PtexFilter::f_bspline);
BENCHMARK_CAPTURE(BM_OneThread, catmullrom, PtexFilter::f_catmullrom);
BENCHMARK_CAPTURE(BM_OneThread, mitchell, PtexFilter::f_mitchell);

void BM_AllocationsPerEval(benchmark::State& state) {
    LockedTexture tex(int(state.range(0)));
    const std::vector<Lookup> ls = lookups();
    float rgb[3];
    for (const Lookup& l : ls) tex.eval(l, rgb);  // every level the lookups need is loaded
    long before = allocations.load(), evals = 0;
    for (auto _ : state) {
        tex.eval(ls[size_t(evals) % ls.size()], rgb);
        ++evals;
    }
    state.counters["allocations_per_eval"] = double(allocations.load() - before) / double(evals);
}
BENCHMARK(BM_AllocationsPerEval)->Arg(PtexFilter::f_point)->Arg(PtexFilter::f_bilinear)->Arg(PtexFilter::f_box);

void BM_Open10000Faces(benchmark::State& state) {
    const std::string path = "/tmp/quil-bench-ptex-" + std::to_string(::getpid()) + ".ptx";
    const std::vector<uint8_t> bytes = ptextest::gridFile(100, 2);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    for (auto _ : state) {
        std::string error;
        PtexTexture* tex = PtexTexture::open(path.c_str(), error);
        if (!tex || tex->numFaces() != 10000) {
            state.SkipWithError(error.c_str());
            break;
        }
        tex->release();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_Open10000Faces)->Unit(benchmark::kMillisecond);

// Opening the shared file whose 256x256 face is stored in tiles, then one small look-up on it:
// the time a texture's first evaluation costs, decoding included.
void BM_OpenAndFirstLookupTiled(benchmark::State& state) {
    PtexFilter::Options opts;
    opts.filter = int(state.range(0));
    for (auto _ : state) {
        std::string error;
        PtexTexture* tex = PtexTexture::open(kLargeFile.c_str(), error);
        if (!tex) {
            state.SkipWithError(error.c_str());
            break;
        }
        PtexFilter* filter = PtexFilter::getFilter(tex, opts);
        float rgb[3];
        filter->eval(rgb, 0, 3, 0, 0.3f, 0.6f, 0.004f, 0.0f, 0.0f, 0.004f, 1.0f, 0.0f);
        benchmark::DoNotOptimize(rgb[0]);
        filter->release();
        tex->release();
    }
}
BENCHMARK(BM_OpenAndFirstLookupTiled)->Arg(PtexFilter::f_point)->Arg(PtexFilter::f_bilinear)
    ->Arg(PtexFilter::f_mitchell)->Unit(benchmark::kMicrosecond);

// Resident memory of the process in bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Peak resident memory of the process in bytes since resetPeakResident.
long peakResidentBytes() {
    long kb = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) kb = std::atol(line.c_str() + 6);
    return kb * 1024;
}

void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A file whose faces decode to 192 MiB (4096 faces of 128x128 RGB): every face looked up once per
// iteration. Resident memory grows by the face cache's size, not by the file's.
void BM_LargeFileSweep(benchmark::State& state) {
    const int side = 64, resLog2 = 7;
    const std::string path = "/tmp/quil-bench-ptex-large-" + std::to_string(::getpid()) + ".ptx";
    {
        const std::vector<uint8_t> bytes = ptextest::gridFile(side, resLog2);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        state.counters["file_mb"] = double(bytes.size()) / (1 << 20);
    }
    const long before = residentBytes();
    std::string error;
    PtexTexture* tex = PtexTexture::open(path.c_str(), error);
    if (!tex) {
        state.SkipWithError(error.c_str());
        return;
    }
    PtexFilter::Options opts;
    opts.filter = int(state.range(0));
    PtexFilter* filter = PtexFilter::getFilter(tex, opts);
    long lookups = 0;
    for (auto _ : state) {
        float rgb[3];
        for (int face = 0; face < side * side; ++face, ++lookups)
            filter->eval(rgb, 0, 3, face, 0.3f, 0.6f, 0.01f, 0.0f, 0.0f, 0.01f, 1.0f, 0.0f);
        benchmark::DoNotOptimize(rgb[0]);
    }
    state.counters["decoded_mb"] = double(side * side) * (3 << (2 * resLog2)) / (1 << 20);
    state.counters["resident_growth_mb"] = double(residentBytes() - before) / (1 << 20);
    state.counters["lookups_per_s"] = benchmark::Counter(double(lookups), benchmark::Counter::kIsRate);
    filter->release();
    tex->release();
    std::remove(path.c_str());
}
BENCHMARK(BM_LargeFileSweep)->Arg(PtexFilter::f_point)->Arg(PtexFilter::f_box)->Unit(benchmark::kMillisecond)->Iterations(2);

// A grid file made here (see ptextest::gridFile), opened from memory; null, with the run marked
// as failed, when it cannot be.
PtexTexture* openGrid(benchmark::State& state, int side, int resLog2) {
    std::string error;
    PtexTexture* tex = PtexTexture::openMemory(ptextest::gridFile(side, resLog2), error);
    if (!tex) state.SkipWithError(error.c_str());
    return tex;
}

// 64 faces of 2048x2048 uint8 RGB (12 MiB each, level 0 only), made here: each iteration a fresh
// filter looks every face up with a footprint 1/arg of the face wide, so each look-up wants a
// small reduction the file does not hold, made from the full face.
void BM_LargeFacesSmallReductions(benchmark::State& state) {
    PtexTexture* tex = openGrid(state, 8, 11);
    if (!tex) return;
    PtexFilter::Options opts;
    opts.filter = PtexFilter::f_box;
    const float width = 1.0f / float(state.range(0));
    for (auto _ : state) {
        PtexFilter* filter = PtexFilter::getFilter(tex, opts);
        float rgb[3];
        for (int face = 0; face < tex->numFaces(); ++face)
            filter->eval(rgb, 0, 3, face, 0.4f, 0.6f, width, 0.0f, 0.0f, width, 1.0f, 0.0f);
        benchmark::DoNotOptimize(rgb[0]);
        filter->release();
    }
    tex->release();
}
BENCHMARK(BM_LargeFacesSmallReductions)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);

// 16 faces of 1024x1024 uint8 RGB (3 MiB each decoded, level 0 only), made here, read by arg
// filters on one thread: each iteration every filter looks every face up once, filter i starting
// 5 i faces on with a footprint 2^i texels wide, so that each reads another level (point at
// 1024x1024, bilinear at 512x512, box at 256x256, bilinear at 128x128). The cache's largest size
// after a look-up and the growth of the process's peak resident memory over the run: what the
// filters' faces add to the cache's 1 MiB. With filters that held their last 16 faces at any
// size, then faces within their share of the cache's size, and now that the cache keeps the
// faces the filters read latest within its size, besides the face it made last:
//
//   filters   largest cache                peak growth
//   1         48.0 -> 3.0 -> 3.0 MiB       48.1 -> 6.1 -> 6.1 MiB
//   4         63.8 -> 3.4 -> 4.0 MiB       65.3 -> 8.2 -> 8.7 MiB
void BM_LargeFacesHeld(benchmark::State& state) {
    const int side = 4, faces = side * side, resLog2 = 10;
    PtexTexture* tex = openGrid(state, side, resLog2);
    if (!tex) return;
    const int types[] = {PtexFilter::f_point, PtexFilter::f_bilinear, PtexFilter::f_box, PtexFilter::f_bilinear};
    std::vector<PtexFilter*> filters;
    for (int i = 0; i < int(state.range(0)); ++i) {
        PtexFilter::Options opts;
        opts.filter = types[i % 4];
        filters.push_back(PtexFilter::getFilter(tex, opts));
    }
    const float texel = 1.0f / float(1 << resLog2), u = 301.5f * texel, v = 517.5f * texel;
    resetPeakResident();
    const long before = residentBytes();
    size_t largest = 0;
    for (auto _ : state) {
        for (int face = 0; face < faces; ++face)
            for (size_t i = 0; i < filters.size(); ++i) {
                float rgb[3];
                const float width = texel * float(1 << i);
                filters[i]->eval(rgb, 0, 3, (face + 5 * int(i)) % faces, u, v, width, 0, 0, width, 1.0f, 0.0f);
                benchmark::DoNotOptimize(rgb[0]);
                largest = std::max(largest, tex->file().cachedBytes());
            }
    }
    state.counters["cached_mb_largest"] = double(largest) / (1 << 20);
    state.counters["peak_resident_growth_mb"] = double(peakResidentBytes() - before) / (1 << 20);
    for (PtexFilter* filter : filters) filter->release();
    tex->release();
}
BENCHMARK(BM_LargeFacesHeld)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);

// The shared reference query set: every row of the reference table (7,920 look-ups over six
// files, every filter, with and without lerp, footprints from a texel to the whole face), in
// the table's order, each row through the filter of its options, made once. One thread;
// evaluations per second and heap allocations per evaluation after the first pass.
struct QueryRow {
    PtexFilter* filter;
    int face, channels;
    float u, v, uw1, vw1, uw2, vw2, width, blur;
};

struct QuerySet {
    std::map<std::string, PtexTexture*> textures;
    std::map<std::string, PtexFilter*> filters;
    std::vector<QueryRow> rows;

    QuerySet() {
        std::ifstream in(std::string(QUIL_SHARED_DATA_DIR) + "/ptex/reference-eval.tsv");
        std::string line;
        std::getline(in, line);  // column names
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string file, key;
            int type = 0, lerp = 0;
            float sharpness = 0;
            QueryRow r{};
            s >> file >> type >> lerp >> sharpness >> r.face >> r.u >> r.v >> r.uw1 >> r.vw1 >> r.uw2 >> r.vw2 >>
                r.width >> r.blur;
            PtexTexture*& tex = textures[file];
            if (!tex) {
                std::string error;
                tex = PtexTexture::open((std::string(QUIL_SHARED_DATA_DIR) + "/ptex/" + file).c_str(), error);
                if (!tex) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    std::abort();
                }
            }
            key = file + " " + std::to_string(type) + " " + std::to_string(lerp) + " " + std::to_string(sharpness);
            PtexFilter*& filter = filters[key];
            if (!filter) {
                PtexFilter::Options opts;
                opts.filter = type;
                opts.lerp = lerp != 0;
                opts.sharpness = sharpness;
                filter = PtexFilter::getFilter(tex, opts);
            }
            r.filter = filter;
            r.channels = tex->numChannels();
            rows.push_back(r);
        }
    }
    ~QuerySet() {
        for (auto& f : filters) f.second->release();
        for (auto& t : textures) t.second->release();
    }
    void evaluateAll(float* out) const {
        for (const QueryRow& r : rows)
            r.filter->eval(out, 0, r.channels, r.face, r.u, r.v, r.uw1, r.vw1, r.uw2, r.vw2, r.width, r.blur);
    }
};

void BM_ReferenceQuerySet(benchmark::State& state) {
    QuerySet set;
    if (set.rows.size() != 7920) {
        state.SkipWithError("the shared reference table is missing or changed");
        return;
    }
    float out[8];
    set.evaluateAll(out);
    const long before = allocations.load();
    for (auto _ : state) {
        set.evaluateAll(out);
        benchmark::DoNotOptimize(out[0]);
    }
    const double evals = double(state.iterations()) * double(set.rows.size());
    state.counters["evals_per_s"] = benchmark::Counter(evals, benchmark::Counter::kIsRate);
    state.counters["allocations_per_eval"] = double(allocations.load() - before) / evals;
}
BENCHMARK(BM_ReferenceQuerySet)->Unit(benchmark::kMillisecond);

// Processor time of the calling thread in seconds.
double threadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Incoherent look-ups over a file of more faces than a filter keeps: 64 faces of 32x32 uint8 RGB
// (all in the cache), a filter per thread over the one file, each evaluation on the next face
// (thread t starting 16 t faces on) at a texel centre with a one-texel footprint. The filters are
// made one after another on one thread before the threads start, as a texture with a filter per
// render thread makes them at set-up, so that they lie side by side in the heap. Nanoseconds per
// evaluation of the slowest thread (wall) and processor time per evaluation over the threads
// (cpu), over 200,000 evaluations a thread, every face read once before the timing; arguments:
// the filter, the threads. With look-ups that pinned each face in the cache and counted what
// their filters held in a file-wide total (9a31537), and now that they claim faces in their
// filter's own state; medians of interleaved runs (one thread on one processor, 14 rounds; four
// threads on four, 10 rounds):
//
//   filter     1 thread        4 threads        4 threads / 1 (same runs)
//   point      39.3 -> 19.8    300 -> 40.4      6.2 -> 1.65
//   bilinear   63.2 -> 47.1    270 -> 88.5      3.7 -> 1.60
//
// Four single-threaded copies of the benchmark, one per processor, vary as much between them on
// this machine (20 to 45 ns for point) as the four threads do.
//
// Filters made side by side wrote to lines their neighbours wrote too, until each filter took
// whole cache lines of its own; before and after, wall / cpu ns per evaluation, medians of 30
// interleaved rounds on a shared machine (load 10 to 12 on 8 processors):
//
//   filter     threads   before          after
//   point      1          21.6 / 18.7     21.4 / 19.2
//              4          63.4 / 29.9     42.6 / 20.8
//              8         114.9 / 28.3     78.4 / 20.8
//   bilinear   1          59.2 / 49.6     55.8 / 49.1
//              4         152.7 / 67.0    118.7 / 52.3
//              8         231.1 / 60.5    196.6 / 52.3
//
// At four and eight threads the wall figures measure the load (threads waiting for a processor)
// more than the look-ups; the processor time is what the shared lines cost, and with lines of
// their own it is within 10 % of one thread's. Another 30 rounds at load 22 to 25 gave the same
// (eight threads' cpu: point 27.1 -> 21.4, bilinear 59.0 -> 54.6), and filters on lines of 128
// bytes measured as those on lines of 64.
void faceChangingNs(PtexTexture* tex, int type, int threads, int perThread, double& wallNs, double& cpuNs) {
    PtexFilter::Options opts;
    opts.filter = type;
    std::vector<PtexFilter*> filters;
    for (int t = 0; t < threads; ++t) filters.push_back(PtexFilter::getFilter(tex, opts));
    std::vector<double> seconds(size_t(threads), 0.0), cpuSeconds(size_t(threads), 0.0);
    std::vector<std::thread> pool;
    std::atomic<int> ready{0};
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            PtexFilter* filter = filters[size_t(t)];
            const int faces = tex->numFaces();
            const float texel = 1.0f / 32;
            float rgb[3];
            for (int face = 0; face < faces; ++face)
                filter->eval(rgb, 0, 3, face, 0.5f, 0.5f, texel, 0, 0, texel, 1.0f, 0.0f);
            ready.fetch_add(1);
            while (ready.load() < threads) {}
            const double cpuStart = threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < perThread; ++i) {
                const float u = (float((i * 7) % 32) + 0.5f) * texel, v = (float((i * 13) % 32) + 0.5f) * texel;
                filter->eval(rgb, 0, 3, (i + 16 * t) % faces, u, v, texel, 0, 0, texel, 1.0f, 0.0f);
            }
            seconds[size_t(t)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cpuSeconds[size_t(t)] = threadCpuSeconds() - cpuStart;
            benchmark::DoNotOptimize(rgb[0]);
        });
    for (std::thread& th : pool) th.join();
    for (PtexFilter* filter : filters) filter->release();
    double cpu = 0;
    for (double s : cpuSeconds) cpu += s;
    wallNs = *std::max_element(seconds.begin(), seconds.end()) * 1e9 / perThread;
    cpuNs = cpu * 1e9 / (double(perThread) * threads);
}

void BM_FaceChanging(benchmark::State& state) {
    PtexTexture* tex = openGrid(state, 8, 5);
    if (!tex) return;
    const int threads = int(state.range(1)), perThread = 200000;
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        double w = 0, c = 0;
        faceChangingNs(tex, int(state.range(0)), threads, perThread, w, c);
        wall += w;
        cpu += c;
    }
    state.counters["ns_per_eval_slowest_thread"] = wall / double(state.iterations());
    state.counters["cpu_ns_per_eval"] = cpu / double(state.iterations());
    tex->release();
}
BENCHMARK(BM_FaceChanging)->ArgsProduct({{PtexFilter::f_point, PtexFilter::f_bilinear}, {1, 4, 8}})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Random faces of a file of 4,096 faces of 32x32 uint8 RGB (12 MiB decoded), a point filter per
// thread at a random texel centre of a random face: over all 4,096 faces the 1 MiB cache holds
// about 8 % of them, so about 92 % of look-ups are misses that drop a face to make room ("misses");
// over the first 256 faces (0.8 MiB) every face stays in the cache ("hits"). Each thread draws its
// own sequence, made before the timing, and first reads 4,096 look-ups of it. Nanoseconds per
// look-up of the slowest thread (wall) and processor time per look-up over the threads (cpu);
// arguments: the faces drawn from, the threads. The label hashes the texels the timed look-ups
// gave, so that builds can be checked to answer alike. At 9a31537 (faces pinned, counted file-wide),
// 471ef83 (look-ups claim faces in their filter's state; a process-wide barrier at every miss)
// and now (one barrier per 128 KiB of dropped faces), medians of 12 interleaved rounds on a
// shared machine (load 4 to 12 on 8 processors), wall / cpu:
//
//   look-ups   threads   9a31537         471ef83         now
//   misses     1         3828 / 3816     6111 / 6111     4360 / 4257
//              2         17750 / 10960   30330 / 18182   18428 / 11427
//              4         31599 / 11918   53300 / 15506   32236 / 10603
//   hits       1         64 / 64         35 / 35         34 / 34
//              2         224 / 210       44 / 35         37 / 32
//              4         422 / 352       48 / 37         54 / 34
//
// From one set of rounds to the next on this machine, misses took 0.98 to 1.15 times
// 9a31537's processor time on one thread and 1.01 to 1.23 on two; a build without the barrier
// at all measures the same as now, so what is left is the claims' bookkeeping at a miss (2 %
// more instructions than 9a31537's, and the allocator's work on faces freed in batches).
// Since then a miss gathers the faces the filters keep only when its sweep reaches one, and the
// cache's lists no longer move at every new entry: under callgrind a miss on one thread runs as
// many instructions as at 9a31537 (63aea72: 1,000 more) with 8 more first-level data cache
// misses (63aea72: 13), as the batched frees touch each dropped face once more. Three sets of
// 9 to 25 interleaved rounds (load 12 to 22) put misses at 0.96 to 1.08 times 9a31537's
// processor time on one thread and 1.02 to 1.15 on two (63aea72: 0.83 to 1.05, 1.05 to 1.22),
// with single rounds from 0.7 to 2.
struct ThreadTimes {
    double wallSeconds = 0, cpuSeconds = 0;
    uint64_t answers = 0;  // a hash of the texels the thread's timed look-ups gave
};

void randomFaceLookups(PtexTexture* tex, int faces, int threads, int perThread, uint32_t round,
                       double& wallNs, double& cpuNs, uint64_t& answers) {
    const int warm = 4096;
    std::vector<ThreadTimes> times(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    std::atomic<int> ready{0};
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            PtexFilter::Options opts;
            opts.filter = PtexFilter::f_point;
            PtexFilter* filter = PtexFilter::getFilter(tex, opts);
            std::vector<uint32_t> draws(size_t(warm + perThread));
            uint32_t x = 2463534242u + 7919u * uint32_t(t) + 104729u * round;
            for (uint32_t& d : draws) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                d = x;
            }
            float rgb[3];
            auto lookup = [&](uint32_t d) {
                const float u = (float(d >> 8 & 31) + 0.5f) / 32, v = (float(d >> 13 & 31) + 0.5f) / 32;
                filter->eval(rgb, 0, 3, int((d >> 18) % uint32_t(faces)), u, v, 0, 0, 0, 0);
            };
            for (int i = 0; i < warm; ++i) lookup(draws[size_t(i)]);
            ready.fetch_add(1);
            while (ready.load() < threads) {}
            const double cpuStart = threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            uint64_t hash = 14695981039346656037ull;
            for (int i = warm; i < warm + perThread; ++i) {
                lookup(draws[size_t(i)]);
                uint32_t bits[3];
                std::memcpy(bits, rgb, sizeof bits);
                hash = (hash ^ bits[0] ^ uint64_t(bits[1]) << 21 ^ uint64_t(bits[2]) << 42) * 1099511628211ull;
            }
            times[size_t(t)].wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            times[size_t(t)].cpuSeconds = threadCpuSeconds() - cpuStart;
            times[size_t(t)].answers = hash;
            filter->release();
        });
    for (std::thread& th : pool) th.join();
    double wall = 0, cpu = 0;
    for (const ThreadTimes& tt : times) {
        wall = std::max(wall, tt.wallSeconds);
        cpu += tt.cpuSeconds;
        answers += tt.answers;
    }
    wallNs = wall * 1e9 / perThread;
    cpuNs = cpu * 1e9 / (double(perThread) * threads);
}

void BM_RandomFaces(benchmark::State& state) {
    PtexTexture* tex = openGrid(state, 64, 5);
    if (!tex) return;
    const int faces = int(state.range(0)), threads = int(state.range(1));
    const int perThread = faces > 256 ? 20000 : 2000000;
    double wall = 0, cpu = 0;
    uint32_t round = 0;
    uint64_t answers = 0;
    for (auto _ : state) {
        double w = 0, c = 0;
        randomFaceLookups(tex, faces, threads, perThread, round++, w, c, answers);
        wall += w;
        cpu += c;
    }
    char label[32];
    std::snprintf(label, sizeof label, "answers %016llx", static_cast<unsigned long long>(answers));
    state.SetLabel(label);
    state.counters["ns_per_lookup_slowest_thread"] = wall / double(state.iterations());
    state.counters["cpu_ns_per_lookup"] = cpu / double(state.iterations());
    tex->release();
}
BENCHMARK(BM_RandomFaces)->ArgsProduct({{4096, 256}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One face (the shared 256x256 tiled face) read by one bilinear filter with K footprints in turn,
// footprint k two to the k texels wide, so each reads another level of the face: nanoseconds
// per evaluation should not grow much with K. From K = 3 the levels read take a little more than
// the cache's size (with the tiled face's encoded data); they stay in it all the same, since a
// miss drops only the faces the filters keep beyond the size, and all but the face made last
// fit.
void BM_OneFaceFootprints(benchmark::State& state) {
    LockedTexture tex(PtexFilter::f_bilinear);
    const int k = int(state.range(0));
    std::vector<Lookup> ls;
    for (int i = 0; i < 1020; ++i) {
        const float u = float((i * 37) % 1000) / 1000.0f, v = float((i * 91) % 1000) / 1000.0f;
        const float w = float(1 << (i % k)) / 256.0f;
        ls.push_back({u, v, w, 0.0f, 0.0f, w});
    }
    float rgb[3];
    for (const Lookup& l : ls) tex.filter->eval(rgb, 0, 3, 0, l.u, l.v, l.uw1, l.vw1, l.uw2, l.vw2, 1.0f, 0.0f);
    const long before = allocations.load();
    for (auto _ : state) {
        for (const Lookup& l : ls)
            tex.filter->eval(rgb, 0, 3, 0, l.u, l.v, l.uw1, l.vw1, l.uw2, l.vw2, 1.0f, 0.0f);
        benchmark::DoNotOptimize(rgb[0]);
    }
    const double evals = double(state.iterations()) * double(ls.size());
    state.counters["ns_per_eval"] = benchmark::Counter(evals, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_eval"] = double(allocations.load() - before) / evals;
}
BENCHMARK(BM_OneFaceFootprints)->DenseRange(1, 8);

}  // namespace
