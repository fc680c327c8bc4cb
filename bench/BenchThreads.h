// The thread count of a benchmark's "all threads" runs: the processors this process may run
// on (its affinity mask, which taskset or a container narrows), not the machine's count.
#pragma once

#include <sched.h>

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

}  // namespace benchthreads
