// Counts the heap allocations of a benchmark program and of the plug-in libraries it loads
// (which keep their own operator new but reach the program's exported malloc) while the
// calling thread has counting on, and every thread's own allocations always (threadAllocations,
// which no other thread writes, for figures taken on many threads at once). Include it in one
// source file of a program built with ENABLE_EXPORTS.
#pragma once

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(size_t size);

namespace mallocCounter {

inline thread_local bool counting = false;
inline std::atomic<long> allocations{0};
inline thread_local long long threadAllocations = 0;

}  // namespace mallocCounter

extern "C" void* malloc(size_t size) {
    ++mallocCounter::threadAllocations;
    if (mallocCounter::counting)
        mallocCounter::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
