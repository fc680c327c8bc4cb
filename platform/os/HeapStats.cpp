#include "platform/os/HeapStats.h"

#include <malloc.h>

namespace QUtils {
namespace os {

HeapStats getHeapStats() {
    const struct mallinfo2 info = mallinfo2();
    HeapStats stats;
    stats.bytesInHeap = info.arena + info.hblkhd;
    stats.freeBytes = info.fordblks;
    stats.blocks = info.ordblks;
    stats.walkStatus = heapWalkEnded;
    stats.intact = true;
    return stats;
}

}  // namespace os
}  // namespace QUtils
