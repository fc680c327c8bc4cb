// Large blocks of memory straight from the system, for arrays of many megabytes that are
// filled once right after they are allocated. Fresh pages fault one by one on first touch,
// and on a virtual machine each fault is slow: these blocks ask for transparent huge pages,
// so one fault maps 2 MB instead of 4 KB where the system grants them.
#pragma once

#include <cstddef>

namespace QUtils {
namespace os {

// Zero-filled memory of at least `bytes` bytes, aligned to 64; null when the system has none.
void* allocateLargeBlock(size_t bytes);
// Returns a block of allocateLargeBlock with the same byte count; null is ignored.
void freeLargeBlock(void* block, size_t bytes);

}  // namespace os
}  // namespace QUtils
