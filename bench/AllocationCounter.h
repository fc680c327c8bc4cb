// Counts the heap allocations of the calling thread: every operator new of a benchmark program
// goes through the framework's raw allocation, where this header installs a counting hook.
// Include it in one source file of a benchmark program.
#pragma once

#include <cstdlib>

#include "framework/plugin/Allocation.h"

static thread_local long long tAllocations = 0;

static void* countingAllocate(size_t size) {
    ++tAllocations;
    return std::malloc(size);
}

static const bool gCounting = (QUtils::setRawAllocationHook(countingAllocate), true);
