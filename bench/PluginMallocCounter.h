// Counts the heap allocations of a benchmark program and of the plug-in libraries it loads
// (which keep their own operator new but reach the program's exported malloc) while the
// calling thread has counting on. Include it in one source file of a program built with
// ENABLE_EXPORTS.
#pragma once

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(size_t size);

namespace mallocCounter {

inline thread_local bool counting = false;
inline std::atomic<long> allocations{0};

}  // namespace mallocCounter

extern "C" void* malloc(size_t size) {
    if (mallocCounter::counting)
        mallocCounter::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
