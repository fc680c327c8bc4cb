// The global allocation of every library: the C run-time heap, and on failure the heap
// report thrown as text (never a null result, never std::bad_alloc).
//
// A process has one global allocation: its own replacement (a host program's, the core's) or
// the run-time's. Where these operators are that one, they serve from the C run-time heap. In
// a plug-in they are the library's own (nothing but getLibDesc leaves it), while the run-time's
// compiled code inside the plug-in (string and container members instantiated in the run-time
// library) calls the process's operators, so blocks cross between the two in both directions.
// There every request is handed on to the process's operators, so that each block is freed by
// the allocator that made it; the heap report on failure stays the plug-in's.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "framework/plugin/Allocation.h"

namespace {

using NewFunction = void* (*)(std::size_t);
using DeleteFunction = void (*)(void*) noexcept;

// The process's plain operator new and delete, or null where this library's operators are the
// process's. Only these two are taken from the process: a host that replaces its allocation
// must replace them, while it may leave the other forms to the run-time library, whose forms
// another library may have exported in turn. The other forms are built on the two here.
struct ProcessAllocation {
    NewFunction allocate = nullptr;
    DeleteFunction release = nullptr;
};

// Whether the function lies in the same loaded object (program or library) as this file's code.
// Objects are compared, not functions: a library that exports these operators sees its own
// addresses resolved to whichever definition the process chose.
bool inThisObject(const void* function) {
    Dl_info own, other;
    static const int anchor = 0;
    if (!dladdr(&anchor, &own) || !dladdr(function, &other)) return true;
    return own.dli_fbase == other.dli_fbase;
}

ProcessAllocation findProcessAllocation() {
    ProcessAllocation p;
    void* allocate = dlsym(RTLD_DEFAULT, "_Znwm");
    void* release = dlsym(RTLD_DEFAULT, "_ZdlPv");
    if (!allocate || !release || inThisObject(allocate) || inThisObject(release)) return p;
    p.allocate = reinterpret_cast<NewFunction>(allocate);
    p.release = reinterpret_cast<DeleteFunction>(release);
    return p;
}

const ProcessAllocation& processAllocation() {
    static const ProcessAllocation allocation = findProcessAllocation();
    return allocation;
}

// Null on failure, never a throw: the failure report is this library's.
void* allocate(std::size_t size) {
    const ProcessAllocation& p = processAllocation();
    // A zero-byte request still needs a distinct address.
    const std::size_t bytes = size == 0 ? 1 : size;
    if (!p.allocate) return QUtils::rawAllocate(bytes);
    try {
        return p.allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}

void release(void* pointer) {
    const ProcessAllocation& p = processAllocation();
    if (p.release)
        p.release(pointer);
    else
        std::free(pointer);
}

// Over-aligned blocks: from the C run-time heap, or carved out of a larger process block whose
// start is kept in the word in front of the aligned address.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (!processAllocation().allocate) {
        // aligned_alloc wants a size that is a multiple of the alignment.
        const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
        return rounded >= size ? std::aligned_alloc(align, rounded) : nullptr;
    }
    const std::size_t slack = align + sizeof(void*);
    if (size > SIZE_MAX - slack) return nullptr;
    void* block = allocate(size + slack);
    if (!block) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
    void** aligned = reinterpret_cast<void**>((start + align - 1) & ~(uintptr_t(align) - 1));
    aligned[-1] = block;
    return aligned;
}

void releaseAligned(void* pointer) {
    if (!pointer) return;
    if (!processAllocation().release)
        std::free(pointer);
    else
        release(static_cast<void**>(pointer)[-1]);
}

void* allocateOrReport(std::size_t size) {
    void* memory = allocate(size);
    if (!memory)
        QUtils::throwAllocationFailure(size);
    return memory;
}

void* allocateAlignedOrReport(std::size_t size, std::align_val_t alignment) {
    void* memory = allocateAligned(size, alignment);
    if (!memory)
        QUtils::throwAllocationFailure(size);
    return memory;
}

}  // namespace

// Every form is exported from the program (a plug-in's export list keeps them local to it): the
// run-time library calls each form the process exports, its own otherwise. <new> declares the
// forms with default visibility, but only those the compiler's settings enable (clang 14 declares
// no sized delete), and a form defined without a declaration would take the build's hidden
// default: the run-time would free this allocator's blocks with its own sized delete.
#define QUIL_PROCESS_FORM __attribute__((visibility("default")))

QUIL_PROCESS_FORM void* operator new(std::size_t size) { return allocateOrReport(size); }
QUIL_PROCESS_FORM void* operator new[](std::size_t size) { return allocateOrReport(size); }

QUIL_PROCESS_FORM void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
QUIL_PROCESS_FORM void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

QUIL_PROCESS_FORM void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrReport(size, alignment); }
QUIL_PROCESS_FORM void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrReport(size, alignment); }

QUIL_PROCESS_FORM void operator delete(void* pointer) noexcept { release(pointer); }
QUIL_PROCESS_FORM void operator delete[](void* pointer) noexcept { release(pointer); }
QUIL_PROCESS_FORM void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
QUIL_PROCESS_FORM void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
QUIL_PROCESS_FORM void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
QUIL_PROCESS_FORM void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
QUIL_PROCESS_FORM void operator delete(void* pointer, std::align_val_t) noexcept { releaseAligned(pointer); }
QUIL_PROCESS_FORM void operator delete[](void* pointer, std::align_val_t) noexcept { releaseAligned(pointer); }
QUIL_PROCESS_FORM void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { releaseAligned(pointer); }
QUIL_PROCESS_FORM void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { releaseAligned(pointer); }
