// A flag that lets the first of any number of threads through, for a message said once. Once
// set it is only read: the render threads that pass it on every sample after the first share
// its cache line without writing to it.
#pragma once

#include <atomic>

namespace QUtils {

class WarnOnce {
public:
    // True for exactly one caller until reset.
    bool first() {
        return !done.load(std::memory_order_relaxed) && !done.exchange(true, std::memory_order_relaxed);
    }
    void reset() { done.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> done{false};
};

}  // namespace QUtils
