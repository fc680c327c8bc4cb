// Counts every malloc of a benchmark program (plug-in libraries included) while
// countingAllocations is set: the heap allocations per sample that benchmarks report. Defines
// the process's malloc, so include it in one source file of a benchmark program only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

extern "C" void* __libc_malloc(size_t size);

inline std::atomic<bool> countingAllocations{false};
inline std::atomic<long> allocations{0};

extern "C" void* malloc(size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

// Seconds that f takes, its allocations counted into *counted.
template <class F>
double secondsCountingAllocations(F&& f, long* counted) {
    allocations = 0;
    countingAllocations = true;
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    countingAllocations = false;
    *counted = allocations.load();
    return std::chrono::duration<double>(end - start).count();
}
