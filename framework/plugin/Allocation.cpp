/*
 * Formats text into bounded buffers, serves blocks aligned to 128 bytes, and turns a failed
 * allocation into a thrown text. Aligned requests go through rawAllocate, which uses the installed
 * hook or else malloc, and keep the block's real start just before the returned address for
 * alignedFree. Debug messages and the failure report are both formatted through safeVsnprintf into
 * 512-byte buffers.
 */
#include "framework/plugin/Allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/CriticalSection.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/HeapStats.h"

namespace QUtils {

namespace {
constexpr int debugBufferSize = 512;
constexpr int reportBufferSize = 512;
constexpr uintptr_t blockAlignment = alignedBlockAlignment;
// malloc is asked for this much more than the caller wants: room to align and to keep the
// block's start in front of the returned address.
constexpr size_t alignmentSlack = 256;

std::atomic<RawAllocationHook> rawHook{nullptr};
}  // namespace

int safeVsnprintf(char* buffer, int size, const char* format, va_list args) {
    if (size < 1)
        return 0;
    buffer[size - 1] = 0;
    const int written = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    buffer[size - 1] = 0;
    // vsnprintf answers the length the whole text needs: with size 512, a 511-character text
    // returns 511, a 512-character one is cut and returns -1.
    return (written < 0 || written >= size) ? -1 : written;
}

int safeSnprintf(char* buffer, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = safeVsnprintf(buffer, size, format, args);
    va_end(args);
    return written;
}

void debugPrintf(const char* format, ...) {
    char text[debugBufferSize];
    va_list args;
    va_start(args, format);
    safeVsnprintf(text, debugBufferSize, format, args);
    va_end(args);
    os::debugOutput(text);
}

RawAllocationHook setRawAllocationHook(RawAllocationHook hook) {
    return rawHook.exchange(hook);
}

void* rawAllocate(size_t size) {
    // Loaded once, so the null test and the call see the same hook even if another thread swaps it
    // in between.
    const RawAllocationHook hook = rawHook.load(std::memory_order_relaxed);
    return hook ? hook(size) : std::malloc(size);
}

void* alignedAlloc(size_t size) {
    // Without this test the sum could wrap round and a huge request would get a tiny block.
    if (size > SIZE_MAX - alignmentSlack)
        return nullptr;
    void* block = rawAllocate(size + alignmentSlack);
    if (!block)
        return nullptr;
    // First multiple of 128 with a whole pointer-sized word free in front of it.
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // With 8-byte pointers, a block at 1008 gives 1143, rounded down to 1024, and its start is
    // kept at 1016; a block at 1024 moves to 1152. At most 135 bytes are skipped, within the
    // slack.
    const uintptr_t aligned = (start + sizeof(void*) + blockAlignment - 1) & ~(blockAlignment - 1);
    reinterpret_cast<void**>(aligned)[-1] = block;
    return reinterpret_cast<void*>(aligned);
}

void alignedFree(void* pointer) {
    // The stored start goes to std::free, so a hook must return memory that free accepts.
    if (pointer)
        std::free(static_cast<void**>(pointer)[-1]);
}

void formatAllocationFailure(char* buffer, int bufferSize, size_t size, const os::HeapStats& heap) {
    safeSnprintf(buffer, bufferSize,
                 "Memory allocation failure; %zu bytes requested; %zu bytes already in heap; %zu bytes free heap space.",
                 size, heap.bytesInHeap, heap.freeBytes);
    if (!heap.intact) {
        const size_t used = std::strlen(buffer);
        safeSnprintf(buffer + used, bufferSize - static_cast<int>(used), " Heap is reported damaged.\n");
    }
}

void throwAllocationFailure(size_t size) {
    // Per thread, so that the text outlives the throw and no other thread's failure
    // overwrites it while it is handled.
    thread_local char report[reportBufferSize];
    debugPrintf("[operator new] failed (size is %zu)\n", size);
    // The in-use figure is kept from this first reading; the report's other figures come from the
    // second.
    const size_t bytesInHeap = os::getHeapStats().bytesInHeap;
    debugPrintf("[getFreeHeapMemory] Getting free heap memory.\n");
    os::HeapStats heap = os::getHeapStats();
    heap.bytesInHeap = bytesInHeap;
    debugPrintf("[getFreeHeapMemory] heapstatus=%i\n", heap.walkStatus);
    debugPrintf("[getFreeHeapMemory] Number of blocks visited: %u\n", static_cast<unsigned>(heap.blocks));
    formatAllocationFailure(report, reportBufferSize, size, heap);
    throw static_cast<const char*>(report);
}

void initCriticalSection(os::CriticalSection& section) {
    section.init(0);
}

void initSpinningCriticalSection(os::CriticalSection& section) {
    section.init(criticalSectionSpinCount);
}

void deleteCriticalSection(os::CriticalSection& section) {
    section.destroy();
}

}  // namespace QUtils
