// Block pool tests: an allocation made while no chunk can be had from the heap.
#pragma once

#include <cstdlib>
#include <string>

#include "framework/plugin/Allocation.h"
#include "geometry/displaced/BlockPool.h"

namespace pooltest {

inline void* failChunks(size_t size) { return size == QUtils::BlockPool::chunkBytes ? nullptr : std::malloc(size); }

// The report pool.alloc() throws while chunk allocations fail ("" when it throws none).
inline std::string reportOfAllocWithoutChunks(QUtils::BlockPool& pool) {
    QUtils::RawAllocationHook previous = QUtils::setRawAllocationHook(failChunks);
    std::string text;
    try {
        pool.alloc();
    } catch (const char* report) {
        text = report;
    }
    QUtils::setRawAllocationHook(previous);
    return text;
}

}  // namespace pooltest
