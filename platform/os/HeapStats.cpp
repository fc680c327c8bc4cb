#include "platform/os/HeapStats.h"

#include <malloc.h>

#include "platform/os/Sanitizers.h"

#ifdef QUIL_SANITIZED
// The sanitizer run-time's allocator interface (g++ ships the functions but not their header).
extern "C" size_t __sanitizer_get_heap_size();
extern "C" size_t __sanitizer_get_free_bytes();
#endif

namespace QUtils {
namespace os {

namespace {

#ifdef QUIL_SANITIZED
// A sanitizer replaces malloc: the C library's arenas are never set up (mallinfo2 may read an
// arena that does not exist), so the figures come from the sanitizer's own allocator.
void fillFigures(HeapStats& stats) {
    stats.bytesInHeap = __sanitizer_get_heap_size();
    const size_t freeBytes = __sanitizer_get_free_bytes();
    stats.freeBytes = freeBytes < stats.bytesInHeap ? freeBytes : stats.bytesInHeap;
    stats.blocks = 0;
}
#else
void fillFigures(HeapStats& stats) {
    const struct mallinfo2 info = mallinfo2();
    stats.bytesInHeap = info.arena + info.hblkhd;
    stats.freeBytes = info.fordblks;
    stats.blocks = info.ordblks;
}
#endif

}  // namespace

HeapStats getHeapStats() {
    HeapStats stats;
    fillFigures(stats);
    stats.walkStatus = heapWalkEnded;
    stats.intact = true;
    return stats;
}

}  // namespace os
}  // namespace QUtils
