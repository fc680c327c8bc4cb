// Per-render-thread object pools for per-sample objects (BSDFs, light samplers). Each render
// thread takes and gives back objects only in its own pool, so neither takes a lock; objects
// are recycled through a free list and freed only with the whole pool array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/plugin/Allocation.h"
#include "framework/plugin/Sequence.h"
#include "platform/os/CriticalSection.h"

namespace QUtils {

// A pooled object: T plus the link used while the object waits on its pool's free list.
template <class T>
class PoolElement : public T {
public:
    PoolElement* nextFree = nullptr;
};

// One render thread's pool of E (a PoolElement). Aligned to a cache line so that threads
// updating their own pools do not share one.
template <class E>
class alignas(64) ObjectPool {
public:
    static constexpr size_t elementsPerBlock = 10;

    ObjectPool() : freeList(nullptr), inUse(0), elements(elementsPerBlock) { initCriticalSection(section); }
    ~ObjectPool() {
        freeMem();
        deleteCriticalSection(section);
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // The most recently given-back object, or a new one cut from the pool's blocks.
    E* take() {
        E* object = freeList;
        if (object)
            freeList = object->nextFree;
        else
            object = elements.newElement();
        object->nextFree = nullptr;
        ++inUse;
        return object;
    }

    void giveBack(E* object) {
        --inUse;
        object->nextFree = freeList;
        freeList = object;
    }

    // Frees every block (no element destructor runs) and empties the pool.
    void freeMem() {
        elements.freeBlocksOnly();
        freeList = nullptr;
        inUse = 0;
    }

    // Takes back every object at once (light samplers at frame end): the blocks are kept and
    // cut again from the first; nothing is freed.
    void recycle() {
        elements.reset();
        freeList = nullptr;
        inUse = 0;
    }

    int objectsInUse() const { return inUse; }
    size_t objectsMade() const { return elements.count(); }

private:
    os::CriticalSection section;  // created and deleted with the pool; the pool never enters it
    E* freeList;
    int inUse;
    SequenceAllocator<E> elements;
};

// One pool per render thread, in one over-aligned array whose 32-bit pool count sits in the
// 4 bytes before the first pool.
template <class E>
class ObjectPoolArray {
public:
    typedef ObjectPool<E> Pool;

    ObjectPoolArray() : pools(nullptr), numPools(0) {}
    ~ObjectPoolArray() { freeMem(); }
    ObjectPoolArray(const ObjectPoolArray&) = delete;
    ObjectPoolArray& operator=(const ObjectPoolArray&) = delete;

    // Frees any pools, then makes n empty ones. When the memory is not available the array
    // stays null and every take() answers null.
    void init(int n) {
        freeMem();
        if (n <= 0 || static_cast<size_t>(n) > (SIZE_MAX - countHeader) / sizeof(Pool))
            return;
        char* block = static_cast<char*>(alignedAlloc(countHeader + static_cast<size_t>(n) * sizeof(Pool)));
        if (!block)
            return;
        pools = reinterpret_cast<Pool*>(block + countHeader);
        reinterpret_cast<int32_t*>(pools)[-1] = n;
        for (int i = 0; i < n; ++i)
            new (pools + i) Pool;
        numPools = n;
    }

    // Every pool's blocks freed, the pools destroyed, the array freed.
    void freeMem() {
        if (!pools)
            return;
        for (int i = 0; i < numPools; ++i)
            pools[i].~Pool();
        alignedFree(reinterpret_cast<char*>(pools) - countHeader);
        pools = nullptr;
        numPools = 0;
    }

    // The pool of a render thread; null for an index outside the array.
    Pool* pool(int thread) const {
        return (thread >= 0 && thread < numPools) ? pools + thread : nullptr;
    }

    // Takes an object from the thread's pool; null when the thread has no pool.
    E* take(int thread) {
        Pool* own = pool(thread);
        return own ? own->take() : nullptr;
    }
    // Gives an object back to the pool of the thread that took it.
    void giveBack(int thread, E* object) {
        if (Pool* own = pool(thread))
            own->giveBack(object);
    }

    int count() const { return numPools; }
    Pool* data() const { return pools; }

private:
    // Room in front of the pools for the count, keeping the pools cache-line aligned.
    static constexpr size_t countHeader = alignof(Pool) > sizeof(int32_t) ? alignof(Pool) : sizeof(int32_t);

    Pool* pools;
    int numPools;
};

}  // namespace QUtils
