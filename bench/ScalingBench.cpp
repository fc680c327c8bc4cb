// Scaling of per-sample paths as a renderer runs them: every path is called on 1, 2, 4 (and 8
// where the process may use 8 processors) threads of one pool started before the first run,
// in interleaved rounds (1, 2, 4, 1, 2, 4, ...). Per call: wall and thread CPU time, voluntary
// context switches and heap allocations; efficiency = per-call time on 1 thread / per-call time
// on N (1.0 is perfect; the CPU figure is not lowered by other work on the machine, the wall
// figure also counts time spent waiting on locks). Figures are medians over the rounds. "busy"
// is the processors the run's threads kept busy (CPU seconds over the run's wall time): below
// the thread count, the machine did not give the threads their processors at once, and
// contention between them is understated.
//
//   bench_scaling [--paths=a,b] [--rounds=N] [--seconds=S] [--threads=1,2,4] [--csv] [--list]
//
// By default every path, 5 rounds of 0.2 s per thread count: about a minute in all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "PluginMallocCounter.h"
#include "ScalingPaths.h"
#include "ScalingPool.h"

namespace {

using namespace scaling;

struct Options {
    std::vector<std::string> paths;
    std::vector<int> threads;
    int rounds = 5;
    double seconds = 0.2;
    bool csv = false, list = false;
};

std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> items;
    std::string item;
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (*c == '\0') return items;
        } else {
            item += *c;
        }
    }
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&](const char* key) -> const char* {
            const size_t n = std::strlen(key);
            return std::strncmp(a, key, n) == 0 ? a + n : nullptr;
        };
        if (const char* v = value("--paths=")) o.paths = splitList(v);
        else if (const char* v = value("--threads=")) {
            o.threads.clear();
            for (const std::string& t : splitList(v)) o.threads.push_back(std::max(1, std::atoi(t.c_str())));
        } else if (const char* v = value("--rounds=")) o.rounds = std::max(1, std::atoi(v));
        else if (const char* v = value("--seconds=")) o.seconds = std::max(0.01, std::atof(v));
        else if (std::strcmp(a, "--csv") == 0) o.csv = true;
        else if (std::strcmp(a, "--list") == 0) o.list = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", a);
            return false;
        }
    }
    if (o.threads.empty()) {
        o.threads = {1, 2, 4};
        if (benchthreads::usableProcessors() >= 8) o.threads.push_back(8);
    }
    return true;
}

// Per-call figures of one run, summed over its threads.
struct RunFigures {
    double wallNs, cpuNs, switchesPerSecond, allocationsPerCall, busy;
};

RunFigures summed(const std::vector<ThreadFigures>& threads) {
    ThreadFigures sum;
    double longest = 0.0;
    for (const ThreadFigures& t : threads) {
        sum.calls += t.calls;
        sum.wallSeconds += t.wallSeconds;
        sum.cpuSeconds += t.cpuSeconds;
        sum.voluntarySwitches += t.voluntarySwitches;
        sum.allocations += t.allocations;
        longest = std::max(longest, t.wallSeconds);
    }
    const double calls = double(std::max(1LL, sum.calls));
    return {sum.wallSeconds * 1e9 / calls, sum.cpuSeconds * 1e9 / calls,
            double(sum.voluntarySwitches) / std::max(1e-9, longest), double(sum.allocations) / calls,
            sum.cpuSeconds / std::max(1e-9, longest)};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void printHeader(bool csv) {
    if (csv)
        std::printf("path,threads,wall_ns,cpu_ns,eff_wall,eff_cpu,vol_switches_per_s,allocs_per_call,busy\n");
    else
        std::printf("%-22s %7s %12s %12s %8s %8s %12s %11s %6s\n", "path", "threads", "wall ns/call", "cpu ns/call",
                    "eff wall", "eff cpu", "vol sw/s", "allocs/call", "busy");
}

void printRow(bool csv, const std::string& path, int threads, const RunFigures& f, const RunFigures& one) {
    const double effWall = one.wallNs / f.wallNs, effCpu = one.cpuNs / f.cpuNs;
    if (csv)
        std::printf("%s,%d,%.1f,%.1f,%.3f,%.3f,%.0f,%.3f,%.2f\n", path.c_str(), threads, f.wallNs, f.cpuNs, effWall,
                    effCpu, f.switchesPerSecond, f.allocationsPerCall, f.busy);
    else
        std::printf("%-22s %7d %12.1f %12.1f %8.2f %8.2f %12.0f %11.3f %6.2f\n", path.c_str(), threads, f.wallNs, f.cpuNs,
                    effWall, effCpu, f.switchesPerSecond, f.allocationsPerCall, f.busy);
    std::fflush(stdout);
}

// Runs one path in interleaved rounds and prints its rows.
void measure(const PathEntry& entry, const Options& o, ThreadPool& pool) {
    std::unique_ptr<Path> path = entry.make(pool.size());
    const ThreadPool::Work work = [&path](int thread) { path->call(thread); };
    // A short run on every thread first: first-use set-up (per-thread blocks, expansion) is not
    // per call.
    pool.run(pool.size(), std::min(0.05, o.seconds), work);
    std::vector<std::vector<RunFigures>> runs(o.threads.size());
    for (int r = 0; r < o.rounds; ++r)
        for (size_t k = 0; k < o.threads.size(); ++k) runs[k].push_back(summed(pool.run(o.threads[k], o.seconds, work)));
    auto medianOf = [&](size_t k) {
        auto pick = [&](double RunFigures::*field) {
            std::vector<double> v;
            for (const RunFigures& f : runs[k]) v.push_back(f.*field);
            return median(v);
        };
        return RunFigures{pick(&RunFigures::wallNs), pick(&RunFigures::cpuNs), pick(&RunFigures::switchesPerSecond),
                          pick(&RunFigures::allocationsPerCall), pick(&RunFigures::busy)};
    };
    const size_t oneIndex = size_t(std::find(o.threads.begin(), o.threads.end(), 1) - o.threads.begin());
    const RunFigures one = oneIndex < o.threads.size() ? medianOf(oneIndex) : medianOf(0);
    for (size_t k = 0; k < o.threads.size(); ++k) printRow(o.csv, entry.name, o.threads[k], medianOf(k), one);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return 2;
    const std::vector<PathEntry>& all = scalingPaths();
    if (o.list) {
        for (const PathEntry& p : all) std::printf("%-22s %s\n", p.name, p.what);
        return 0;
    }
    for (const std::string& name : o.paths)
        if (std::none_of(all.begin(), all.end(), [&](const PathEntry& p) { return name == p.name; })) {
            std::fprintf(stderr, "no path %s; --list shows them\n", name.c_str());
            return 2;
        }
    std::vector<const PathEntry*> chosen;
    for (const PathEntry& p : all)
        if (o.paths.empty() || std::find(o.paths.begin(), o.paths.end(), p.name) != o.paths.end()) chosen.push_back(&p);
    ThreadPool pool(*std::max_element(o.threads.begin(), o.threads.end()),
                    [] { return mallocCounter::threadAllocations; });
    printHeader(o.csv);
    for (const PathEntry* p : chosen) measure(*p, o, pool);
    return 0;
}
