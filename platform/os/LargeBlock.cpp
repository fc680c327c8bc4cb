#include "platform/os/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace QUtils {
namespace os {

namespace {

constexpr size_t hugePage = size_t(2) << 20;

size_t roundToHugePages(size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }

// Freed blocks waiting for an allocation of their size, in no particular order.
class KeptBlocks {
public:
    void* take(size_t size) {
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = count; i-- > 0;) {
            if (kept[i].size != size)
                continue;
            void* block = kept[i].block;
            keptBytes -= size;
            kept[i] = kept[--count];
            return block;
        }
        return nullptr;
    }
    // False when the block would pass the bound: the caller returns it to the system.
    bool keep(void* block, size_t size) {
        std::lock_guard<std::mutex> guard(lock);
        if (count == maxBlocks || keptBytes + size > largeBlocksKeptBytes)
            return false;
        kept[count++] = Kept{block, size};
        keptBytes += size;
        return true;
    }

private:
    struct Kept {
        void* block;
        size_t size;
    };
    static constexpr size_t maxBlocks = 64;
    std::mutex lock;
    Kept kept[maxBlocks] = {};
    size_t count = 0;
    size_t keptBytes = 0;
};

KeptBlocks& keptBlocks() {
    static KeptBlocks* blocks = new KeptBlocks;  // never destroyed: blocks may be freed at exit
    return *blocks;
}

void* mapBlock(size_t size) {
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

}  // namespace

void* allocateLargeBlock(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * hugePage)
        return nullptr;
    const size_t size = roundToHugePages(bytes);
    if (void* block = keptBlocks().take(size))
        return block;
    return mapBlock(size);
}

void* mapLargeBlock(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * hugePage)
        return nullptr;
    if (bytes < hugePage)
        return ::operator new(bytes, std::nothrow);
    return mapBlock(roundToHugePages(bytes));
}

void unmapLargeBlock(void* block, size_t bytes) {
    if (!block)
        return;
    if (bytes < hugePage)
        ::operator delete(block);
    else
        munmap(block, roundToHugePages(bytes));
}

void freeLargeBlock(void* block, size_t bytes) {
    if (!block)
        return;
    const size_t size = roundToHugePages(bytes);
    if (!keptBlocks().keep(block, size))
        munmap(block, size);
}

}  // namespace os
}  // namespace QUtils
