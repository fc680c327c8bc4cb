// Render threads as a renderer keeps them: a pool of threads started once, which outlive the
// runs, so a run times calls and never thread start-up. A run wakes the first n threads, each
// calls the work with its own thread index (once, or until the run's time is up) and reports
// per thread its calls, wall time, thread CPU time, voluntary context switches and heap
// allocations (read before and after on the thread from the program's counter, when given).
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

#include "BenchThreads.h"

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

    // The calling thread's allocations so far.
    using AllocationCount = long long (*)();

    explicit ThreadPool(int threads, AllocationCount allocationCount = nullptr)
        : figures(size_t(threads)), allocationCount(allocationCount) {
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

    // Calls work on threads 0 .. threads - 1 at once, over and over for about the given seconds;
    // each thread's figures, measured on that thread around its own calls.
    std::vector<ThreadFigures> run(int threads, double seconds, const Work& work) {
        start(threads, work, false);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop.store(true, std::memory_order_relaxed);
        return finish(threads);
    }
    // Calls work once on each of threads 0 .. threads - 1, side by side.
    std::vector<ThreadFigures> runOnce(int threads, const Work& work) {
        start(threads, work, true);
        return finish(threads);
    }
    // The longest wall time of a run's threads: the run's time without waking them.
    static double longestWall(const std::vector<ThreadFigures>& threads) {
        double longest = 0.0;
        for (const ThreadFigures& t : threads) longest = longest > t.wallSeconds ? longest : t.wallSeconds;
        return longest;
    }

private:
    // Figures on a cache line of their own, written only by their thread.
    struct alignas(64) Slot : ThreadFigures {};

    void start(int threads, const Work& work, bool one) {
        {
            std::lock_guard<std::mutex> guard(lock);
            current = &work;
            once = one;
            active = threads;
            running = threads;
            stop.store(false, std::memory_order_relaxed);
            ++generation;
        }
        wake.notify_all();
    }
    std::vector<ThreadFigures> finish(int threads) {
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [this] { return running == 0; });
        return std::vector<ThreadFigures>(figures.begin(), figures.begin() + threads);
    }

    void serve(int t) {
        long seen = 0;
        for (;;) {
            const Work* work;
            bool one;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [&] { return closing || (generation != seen && t < active); });
                if (closing) return;
                seen = generation;
                work = current;
                one = once;
            }
            figures[size_t(t)] = measured(t, *work, one);
            std::lock_guard<std::mutex> guard(lock);
            if (--running == 0) done.notify_all();
        }
    }

    Slot measured(int t, const Work& work, bool one) {
        Slot s;
        const long long allocationsBefore = allocationCount ? allocationCount() : 0;
        const long switchesBefore = voluntarySwitches();
        const double cpuBefore = clockSeconds(CLOCK_THREAD_CPUTIME_ID), wallBefore = clockSeconds(CLOCK_MONOTONIC);
        long long calls = 0;
        do {
            work(t);
            ++calls;
        } while (!one && !stop.load(std::memory_order_relaxed));
        s.wallSeconds = clockSeconds(CLOCK_MONOTONIC) - wallBefore;
        s.cpuSeconds = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        s.voluntarySwitches = voluntarySwitches() - switchesBefore;
        s.allocations = allocationCount ? allocationCount() - allocationsBefore : 0;
        s.calls = calls;
        return s;
    }

    std::vector<std::thread> workers;
    std::vector<Slot> figures;
    std::mutex lock;
    std::condition_variable wake, done;
    const AllocationCount allocationCount;
    const Work* current = nullptr;
    bool once = false;
    long generation = 0;
    int active = 0, running = 0;
    bool closing = false;
    alignas(64) std::atomic<bool> stop{false};  // read by every thread on every call
};

// A program's render threads, one per usable processor: started at the first run, kept for
// every other.
inline ThreadPool& renderThreads() {
    static ThreadPool pool(benchthreads::usableProcessors());
    return pool;
}

// Seconds for `threads` render threads to each run work(thread) once, side by side: the
// longest thread's time (waking them is not timed).
inline double secondsOnThreads(int threads, const ThreadPool::Work& work) {
    return ThreadPool::longestWall(renderThreads().runOnce(threads, work));
}

}  // namespace scaling
