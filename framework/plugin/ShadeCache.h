// Per-render-thread result caches keyed by the shading point: one table of entries per
// thread, its header and its entries each on cache lines of their own, so that threads never
// write to a shared cache line.
// Entry types begin with a 32-bit stamp (0: empty); the rest is the user's value.
#pragma once

#include <cstdint>
#include <new>

#include "framework/plugin/Allocation.h"
#include "framework/plugin/Table.h"

namespace QUtils {

class QuilRenderer;

// The renderer's number of render threads (0 without a renderer).
int renderThreadCount(QuilRenderer* renderer);

template <class Entry>
class ShadeCache {
public:
    static constexpr int growthStep = 30;
    static constexpr size_t threadBlockSize = 64;

    struct ThreadBlock {
        ThreadBlock() : table(growthStep, true) {}
        Table<Entry> table;
    };
    static_assert(sizeof(ThreadBlock) <= threadBlockSize, "a thread's table must fit its block");

    ShadeCache() : blocks(nullptr), numThreads(0) {}
    ~ShadeCache() { freeMem(); }
    ShadeCache(const ShadeCache&) = delete;
    ShadeCache& operator=(const ShadeCache&) = delete;

    bool exists() const { return blocks != nullptr; }
    int threadCount() const { return numThreads; }

    // One empty table per render thread of the renderer (a cache built before is freed). A
    // thread whose block cannot be allocated gets none and is simply not cached.
    void build(QuilRenderer* renderer) {
        freeMem();
        const int n = renderThreadCount(renderer);
        blocks = static_cast<ThreadBlock**>(::operator new(sizeof(ThreadBlock*) * static_cast<size_t>(n > 0 ? n : 0)));
        numThreads = n > 0 ? n : 0;
        for (int i = 0; i < numThreads; ++i) {
            void* memory = alignedAlloc(threadBlockSize);
            blocks[i] = memory ? new (memory) ThreadBlock : nullptr;
        }
        clearStamps();
    }

    void reset(QuilRenderer* renderer) {
        freeMem();
        build(renderer);
    }

    // Frees every thread's table and block, then the array of blocks.
    void freeMem() {
        if (!blocks)
            return;
        for (int i = 0; i < numThreads; ++i) {
            if (blocks[i]) {
                blocks[i]->~ThreadBlock();
                alignedFree(blocks[i]);
            }
        }
        ::operator delete(blocks);
        blocks = nullptr;
        numThreads = 0;
    }

    // Empties every entry (frame begin): stamps set to 0, tables kept.
    void clearStamps() {
        for (int i = 0; i < numThreads; ++i) {
            if (Table<Entry>* own = table(i)) {
                for (int k = 0; k < own->count(); ++k)
                    (*own)[k].stamp = 0;
            }
        }
    }

    // A thread's table; null for a thread outside the cache or without a block.
    Table<Entry>* table(int thread) const {
        if (thread < 0 || thread >= numThreads || !blocks[thread])
            return nullptr;
        return &blocks[thread]->table;
    }

    // The entry at index of the thread's table when it holds one with this stamp, else null.
    const Entry* lookup(int thread, int index, uint32_t stamp) const {
        const Table<Entry>* own = table(thread);
        if (!own || index < 0 || index >= own->count())
            return nullptr;
        const Entry& entry = (*own)[index];
        return entry.stamp == stamp ? &entry : nullptr;
    }

    // The entry at index of the thread's table, growing the table by the growth step with
    // cleared entries (stamp and value) when it is too short; null when the thread is not cached.
    Entry* slot(int thread, int index) {
        Table<Entry>* own = table(thread);
        if (!own || index < 0)
            return nullptr;
        const int oldCount = own->count();
        if (index >= oldCount) {
            own->setCount(index + 1);
            for (int k = oldCount; k <= index; ++k)
                (*own)[k] = Entry();
        }
        return &(*own)[index];
    }

private:
    ThreadBlock** blocks;
    int numThreads;
};

}  // namespace QUtils
