// Block pool tests and benchmarks: an allocation made while no chunk can be had from the heap,
// and what threads that freed objects across many chunks and then idle keep of a pool.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/plugin/Allocation.h"
#include "geometry/displaced/BlockPool.h"

namespace pooltest {

inline void* failChunks(size_t size) { return size == QUtils::BlockPool::chunkBytes ? nullptr : std::malloc(size); }

// The report pool.alloc() throws while chunk allocations fail ("" when it throws none).
inline std::string reportOfAllocWithoutChunks(QUtils::BlockPool& pool) {
    QUtils::RawAllocationHook previous = QUtils::setRawAllocationHook(failChunks);
    std::string text;
    try {
        pool.alloc();
    } catch (const char* report) {
        text = report;
    }
    QUtils::setRawAllocationHook(previous);
    return text;
}

// Fills `chunks` chunks of a thread-safe pool (threads caching slots) on a thread of its own.
// Then each of `idlers` threads frees one object in every chunk of its own share of them and
// idles, while one more thread frees all the other objects and ends. Returns the chunks the
// pool holds while the idlers idle, with no object allocated; the idlers have ended (and the
// pool is empty) on return.
inline size_t chunksHeldByIdleThreads(QUtils::BlockPool& pool, size_t chunks, int idlers) {
    using QUtils::BlockPool;
    pool.useThreadCaches();
    std::vector<void*> objects(chunks * size_t(pool.getCapacity()));
    std::thread([&] {
        for (void*& o : objects) o = pool.alloc();
    }).join();
    std::vector<void*> ones;  // the object in each chunk's first slot (every chunk is full)
    for (void*& o : objects)
        if (BlockPool::slotIndexOf(o) == 0) {
            ones.push_back(o);
            o = nullptr;
        }

    std::atomic<int> idle{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < idlers; ++t)
        threads.emplace_back([&, t] {
            const size_t from = ones.size() * size_t(t) / size_t(idlers);
            const size_t to = ones.size() * size_t(t + 1) / size_t(idlers);
            for (size_t i = from; i < to; ++i) BlockPool::free(ones[i]);
            idle.fetch_add(1);
            while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (idle.load() < idlers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread([&] {
        for (void* o : objects) BlockPool::free(o);
    }).join();
    const size_t held = pool.chunkCount();
    done = true;
    for (std::thread& t : threads) t.join();
    return held;
}

}  // namespace pooltest
