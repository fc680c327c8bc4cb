// Block pools against the C library's malloc and free: alloc/free pairs per second on one thread
// and on every usable processor, each thread keeping a window of live objects (freed in allocation order,
// as grids and their micro-triangles are). The ratio of the pool's figure to malloc's is the
// pool's gain.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "BenchThreads.h"
#include "geometry/displaced/BlockPool.h"

namespace {

constexpr size_t kObjectSize = 40;  // about a micro-triangle node
constexpr int kWindow = 1024;

QUtils::BlockPool& sharedPool() {
    static QUtils::BlockPool pool(kObjectSize, 1);
    return pool;
}

template <class Alloc, class Free>
void pairs(benchmark::State& state, Alloc alloc, Free release) {
    std::vector<void*> window(kWindow, nullptr);
    size_t next = 0;
    long long count = 0;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            void*& slot = window[next++ % kWindow];
            if (slot) release(slot);
            slot = alloc();
            static_cast<char*>(slot)[0] = char(i);
        }
        count += 256;
    }
    for (void* p : window)
        if (p) release(p);
    state.SetItemsProcessed(count);
}

void pool(benchmark::State& state) {
    pairs(state, [] { return sharedPool().alloc(); }, [](void* p) { QUtils::BlockPool::free(p); });
}

void heap(benchmark::State& state) {
    pairs(state, [] { return std::malloc(kObjectSize); }, [](void* p) { std::free(p); });
}

}  // namespace

// Threads(): the benchmark library starts the threads anew for each run and times only their
// loops, not their start-up; a new thread's first-use set-up falls inside its timed loop.
BENCHMARK(pool)->Threads(1)->Threads(benchthreads::usableProcessors())->UseRealTime();
BENCHMARK(heap)->Threads(1)->Threads(benchthreads::usableProcessors())->UseRealTime();
