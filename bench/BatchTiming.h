// Wall-clock time per call over a batch of calls, for benchmarks that report several figures
// side by side from one run.
#pragma once

#include <chrono>

template <class F>
double nsPerCall(int calls, F f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}
