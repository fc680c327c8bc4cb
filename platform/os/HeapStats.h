// Heap statistics of the C run-time heap, for the allocation-failure report.
#pragma once

#include <cstddef>

namespace QUtils {
namespace os {

struct HeapStats {
    size_t bytesInHeap;  // all heap memory, used or free
    size_t freeBytes;    // free memory inside the heap
    size_t blocks;       // free blocks the allocator keeps
    int walkStatus;      // how the heap walk ended: heapWalkEnded
    bool intact;         // the heap check found no damage
};

// The walk status of a walk that reached the heap's end.
constexpr int heapWalkEnded = -5;

// From mallinfo2(): in heap = arena + hblkhd, free = fordblks, blocks = ordblks. The C
// library offers no heap check, so the heap is reported intact. Under a sanitizer, whose
// allocator replaces the C library's, the figures are the sanitizer's heap size and free bytes.
HeapStats getHeapStats();

}  // namespace os
}  // namespace QUtils
