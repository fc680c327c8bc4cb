// The global allocation of every library: the C run-time heap, and on failure the heap
// report thrown as text (never a null result, never std::bad_alloc).
#include <cstdlib>
#include <new>

#include "framework/plugin/Allocation.h"

namespace {

void* allocateOrReport(std::size_t size) {
    // A zero-byte request still needs a distinct address.
    if (size == 0)
        size = 1;
    void* memory = QUtils::rawAllocate(size);
    if (!memory)
        QUtils::throwAllocationFailure(size);
    return memory;
}

void* allocateAlignedOrReport(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
    void* memory = rounded >= size ? std::aligned_alloc(align, rounded) : nullptr;
    if (!memory)
        QUtils::throwAllocationFailure(size);
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrReport(size); }
void* operator new[](std::size_t size) { return allocateOrReport(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return QUtils::rawAllocate(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return QUtils::rawAllocate(size == 0 ? 1 : size);
}

void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrReport(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrReport(size, alignment); }

void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
