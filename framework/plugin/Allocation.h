// Allocation and diagnostics shared by every library: bounded formatting, debug-output printf,
// over-aligned blocks for per-thread data, the heap report thrown on allocation failure, and
// the set-up of the framework's critical sections.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace QUtils {

namespace os {
class CriticalSection;
struct HeapStats;
}

// Formats at most size bytes into buffer, which always ends with a terminator. Returns the
// characters written, -1 when formatting failed or the text was cut, 0 (writing nothing)
// when size is below 1.
int safeSnprintf(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int safeVsnprintf(char* buffer, int size, const char* format, va_list args);

// Formats at most 511 characters and sends them to the debug output.
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Block whose address is a multiple of alignedBlockAlignment, for data that threads must not
// share a cache line with. Null when the memory is not available (no report). Free with
// alignedFree.
constexpr size_t alignedBlockAlignment = 128;
void* alignedAlloc(size_t size);
void alignedFree(void* pointer);

// Writes the heap report to the debug output and throws its text as a const char*. The text
// lives in a per-thread buffer: valid while the exception is handled, never shared between
// threads, overwritten by that thread's next failure.
[[noreturn]] void throwAllocationFailure(size_t size);

// The report's text for a failed request of size bytes, at most bufferSize - 1 characters.
void formatAllocationFailure(char* buffer, int bufferSize, size_t size, const os::HeapStats& heap);

// The run-time allocation behind operator new and alignedAlloc (malloc unless a test
// installs a hook that can fail chosen requests). Returns the previous hook; null restores
// malloc.
typedef void* (*RawAllocationHook)(size_t size);
RawAllocationHook setRawAllocationHook(RawAllocationHook hook);
void* rawAllocate(size_t size);

// Critical sections of the framework: plain, or spinning with the framework's spin count.
constexpr unsigned criticalSectionSpinCount = 2000;
void initCriticalSection(os::CriticalSection& section);
void initSpinningCriticalSection(os::CriticalSection& section);
void deleteCriticalSection(os::CriticalSection& section);

}  // namespace QUtils
