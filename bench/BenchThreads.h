// The thread count of a benchmark's "all threads" runs: the processors this process may run
// on (its affinity mask, which taskset or a container narrows), not the machine's count; and
// the processor time the process's threads were given, which tells on a busy machine whether
// they had their processors.
#pragma once

#include <sched.h>
#include <time.h>

#include <algorithm>

namespace benchthreads {

inline int usableProcessors() {
    static const int count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
        return std::max(1, CPU_COUNT(&set));
    }();
    return count;
}

// Processor seconds used so far by every thread of the process.
inline double processCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace benchthreads
