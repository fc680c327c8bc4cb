// Makes chosen run-time allocations fail for the life of the object, so that the failure
// paths of the global allocation and the containers can be driven.
#pragma once

#include <climits>
#include <cstdlib>

#include "framework/plugin/Allocation.h"

class FailingAllocation {
public:
    // Requests of exactly failSize bytes fail: after skip of them went through, the next
    // `times` ones.
    explicit FailingAllocation(size_t failSize, int skip = 0, int times = INT_MAX) {
        size = failSize;
        toSkip = skip;
        toFail = times;
        failures = 0;
        previous = QUtils::setRawAllocationHook(&allocate);
    }
    ~FailingAllocation() { QUtils::setRawAllocationHook(previous); }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    static int failureCount() { return failures; }

private:
    static void* allocate(size_t request) {
        if (request == size && toSkip-- <= 0 && failures < toFail) {
            ++failures;
            return nullptr;
        }
        return std::malloc(request);
    }

    static inline size_t size = 0;
    static inline int toSkip = 0;
    static inline int toFail = 0;
    static inline int failures = 0;
    QUtils::RawAllocationHook previous;
};
