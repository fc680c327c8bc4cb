// Ptex lookups as the Ptex texture makes them: every evaluation under the texture's one lock.
// Reports evaluations per second on one thread and on all hardware threads in the same run
// (and their ratio), the open time of a 10,000-face file, and heap allocations per evaluation
// once the faces are loaded (expected 0).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "framework/plugin/Allocation.h"
#include "platform/ptex/Ptexture.h"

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
    const int all = std::max(1u, std::thread::hardware_concurrency());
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
BENCHMARK(BM_EvalScaling)->Arg(PtexFilter::f_point)->Arg(PtexFilter::f_bilinear)->Arg(PtexFilter::f_box)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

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

// A quad-mesh file of n faces on a square grid, each 4x4 uint8 RGB, level 0 only.
std::vector<uint8_t> gridFile(int side) {
    const int n = side * side;
    auto put32 = [](std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
    auto zip = [](const std::vector<uint8_t>& raw) {
        std::vector<uint8_t> out(compressBound(uLong(raw.size())));
        uLongf size = uLongf(out.size());
        compress(out.data(), &size, raw.data(), uLong(raw.size()));
        out.resize(size);
        return out;
    };
    std::vector<uint8_t> info, constant, faceData, headers;
    for (int f = 0; f < n; ++f) {
        const int x = f % side, y = f / side;
        const int32_t adj[4] = {y > 0 ? f - side : -1, x < side - 1 ? f + 1 : -1,
                                y < side - 1 ? f + side : -1, x > 0 ? f - 1 : -1};
        info.push_back(2);
        info.push_back(2);
        info.push_back(uint8_t(2 | (3 << 2) | (0 << 4) | (1 << 6)));  // edges meet 2, 3, 0, 1
        info.push_back(0);
        for (int32_t a : adj) put32(info, uint32_t(a));
        std::vector<uint8_t> texels(48);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(f * 7 + int(i) * 13);
        const std::vector<uint8_t> packed = zip(texels);
        put32(headers, uint32_t(packed.size()) | (1u << 30));
        faceData.insert(faceData.end(), packed.begin(), packed.end());
        for (int c = 0; c < 3; ++c) constant.push_back(uint8_t(f + c));
    }
    const std::vector<uint8_t> infoZ = zip(info), constZ = zip(constant), headersZ = zip(headers);
    std::vector<uint8_t> file = {'P', 't', 'e', 'x'};
    put32(file, 1);   // version
    put32(file, 1);   // quad mesh
    put32(file, 0);   // uint8
    put32(file, uint32_t(-1));
    file.push_back(3), file.push_back(0);  // channels
    file.push_back(1), file.push_back(0);  // levels
    put32(file, uint32_t(n));
    put32(file, 40);
    put32(file, uint32_t(infoZ.size()));
    put32(file, uint32_t(constZ.size()));
    put32(file, 16);
    put32(file, 4);
    const uint64_t levelSize = headersZ.size() + faceData.size();
    file.insert(file.end(), (const uint8_t*)&levelSize, (const uint8_t*)&levelSize + 8);
    put32(file, 0);
    put32(file, 0);
    file.resize(file.size() + 40, 0);  // extended header
    file.insert(file.end(), infoZ.begin(), infoZ.end());
    file.insert(file.end(), constZ.begin(), constZ.end());
    file.insert(file.end(), (const uint8_t*)&levelSize, (const uint8_t*)&levelSize + 8);
    put32(file, uint32_t(headersZ.size()));
    put32(file, uint32_t(n));
    file.insert(file.end(), headersZ.begin(), headersZ.end());
    file.insert(file.end(), faceData.begin(), faceData.end());
    return file;
}

void BM_Open10000Faces(benchmark::State& state) {
    const std::string path = "/tmp/quil-bench-ptex-" + std::to_string(::getpid()) + ".ptx";
    const std::vector<uint8_t> bytes = gridFile(100);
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

}  // namespace
