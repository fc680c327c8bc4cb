#include "platform/os/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>

namespace QUtils {
namespace os {

namespace {

constexpr size_t hugePage = size_t(2) << 20;

size_t roundToHugePages(size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }

}  // namespace

void* allocateLargeBlock(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * hugePage)
        return nullptr;
    const size_t size = roundToHugePages(bytes);
    // Over-allocate by one huge page and cut both ends so the block starts on a huge page:
    // the kernel can back only aligned 2 MB ranges with huge pages.
    char* raw = static_cast<char*>(mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    char* block = reinterpret_cast<char*>((address + hugePage - 1) & ~(hugePage - 1));
    if (block > raw)
        munmap(raw, static_cast<size_t>(block - raw));
    const size_t tail = static_cast<size_t>(raw + size + hugePage - (block + size));
    if (tail > 0)
        munmap(block + size, tail);
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block still works
    return block;
}

void freeLargeBlock(void* block, size_t bytes) {
    if (block)
        munmap(block, roundToHugePages(bytes));
}

}  // namespace os
}  // namespace QUtils
