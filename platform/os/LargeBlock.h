// Large blocks of memory straight from the system, for arrays of many megabytes that are
// filled once right after they are allocated. Fresh pages fault one by one on first touch,
// and on a virtual machine each fault is slow: these blocks ask for transparent huge pages,
// so one fault maps 2 MB instead of 4 KB where the system grants them. Freed blocks are kept,
// up to a bound, for the next allocations of the same size: a tree build after a build (and
// a build's later lists after its first) then finds its pages mapped and cleared no more.
#pragma once

#include <cstddef>

namespace QUtils {
namespace os {

// Memory of at least `bytes` bytes, aligned to 64, holding whatever it held before (a kept
// block) or zeros (a fresh one); null when the system has none.
void* allocateLargeBlock(size_t bytes);
// Returns a block of allocateLargeBlock with the same byte count; null is ignored.
void freeLargeBlock(void* block, size_t bytes);

// Memory of at least `bytes` bytes without the keeping, for code in plug-ins, which may be
// unloaded while kept blocks would outlive the library that knows them: zeroed huge pages
// aligned to 64 from one huge page on, heap memory aligned to 16 (not zeroed) below, where a
// huge page would be mostly waste. Null when the system has none.
void* mapLargeBlock(size_t bytes);
// Returns a block of mapLargeBlock with the same byte count; null is ignored.
void unmapLargeBlock(void* block, size_t bytes);

// Bytes of freed blocks kept for reuse at most.
constexpr size_t largeBlocksKeptBytes = size_t(256) << 20;

}  // namespace os
}  // namespace QUtils
