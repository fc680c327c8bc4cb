// Render threads as a renderer keeps them: a pool of threads started once, which outlive the
// runs, so a run times calls and never thread start-up. A run wakes the first n threads, each
// calls the work with its own thread index until the run's time is up, and reports per thread
// its calls, wall time, thread CPU time, voluntary context switches and heap allocations
// (counted per thread by PluginMallocCounter.h, which the program must include).
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PluginMallocCounter.h"

namespace scaling {

// What one thread did in a run.
struct ThreadFigures {
    long long calls = 0;
    double wallSeconds = 0.0, cpuSeconds = 0.0;
    long voluntarySwitches = 0;
    long long allocations = 0;
};

inline double clockSeconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline long voluntarySwitches() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

class ThreadPool {
public:
    // One call of the work on the given thread index.
    using Work = std::function<void(int thread)>;

    explicit ThreadPool(int threads) : figures(size_t(threads)) {
        for (int t = 0; t < threads; ++t) workers.emplace_back([this, t] { serve(t); });
    }
    ~ThreadPool() {
        {
            std::lock_guard<std::mutex> guard(lock);
            closing = true;
        }
        wake.notify_all();
        for (std::thread& w : workers) w.join();
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return int(workers.size()); }

    // Calls work on threads 0 .. threads - 1 at once for about the given seconds; each thread's
    // figures, measured on that thread around its own calls.
    std::vector<ThreadFigures> run(int threads, double seconds, const Work& work) {
        {
            std::lock_guard<std::mutex> guard(lock);
            current = &work;
            active = threads;
            running = threads;
            stop.store(false, std::memory_order_relaxed);
            ++generation;
        }
        wake.notify_all();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop.store(true, std::memory_order_relaxed);
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [this] { return running == 0; });
        return std::vector<ThreadFigures>(figures.begin(), figures.begin() + threads);
    }

private:
    // Figures on a cache line of their own, written only by their thread.
    struct alignas(64) Slot : ThreadFigures {};

    void serve(int t) {
        long seen = 0;
        for (;;) {
            const Work* work;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [&] { return closing || (generation != seen && t < active); });
                if (closing) return;
                seen = generation;
                work = current;
            }
            figures[size_t(t)] = measured(t, *work);
            std::lock_guard<std::mutex> guard(lock);
            if (--running == 0) done.notify_all();
        }
    }

    Slot measured(int t, const Work& work) {
        Slot s;
        const long long allocationsBefore = mallocCounter::threadAllocations;
        const long switchesBefore = voluntarySwitches();
        const double cpuBefore = clockSeconds(CLOCK_THREAD_CPUTIME_ID), wallBefore = clockSeconds(CLOCK_MONOTONIC);
        long long calls = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            work(t);
            ++calls;
        }
        s.wallSeconds = clockSeconds(CLOCK_MONOTONIC) - wallBefore;
        s.cpuSeconds = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        s.voluntarySwitches = voluntarySwitches() - switchesBefore;
        s.allocations = mallocCounter::threadAllocations - allocationsBefore;
        s.calls = calls;
        return s;
    }

    std::vector<std::thread> workers;
    std::vector<Slot> figures;
    std::mutex lock;
    std::condition_variable wake, done;
    const Work* current = nullptr;
    long generation = 0;
    int active = 0, running = 0;
    bool closing = false;
    alignas(64) std::atomic<bool> stop{false};  // read by every thread on every call
};

}  // namespace scaling
