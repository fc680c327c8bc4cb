// One growable table per render thread, indexed by a small per-thread key such as the ray
// depth. Each render thread reads and writes only its own table, so no lock is taken; a table's
// header and its entries lie on cache lines of their own, so threads never write to a shared
// line. A table keeps its storage until the whole set is freed.
#pragma once

#include <memory>

#include "framework/plugin/Allocation.h"
#include "framework/plugin/Table.h"

namespace QUtils {

template <class T>
class ThreadTables {
public:
    // Frees the tables, then makes `threads` empty ones (none for threads < 1).
    void init(int threads) {
        freeMem();
        if (threads < 1)
            return;
        tables.reset(new Growth[threads]);
        numTables = threads;
    }
    void freeMem() {
        tables.reset();
        numTables = 0;
    }
    int count() const { return numTables; }

    // Entry `index` of the thread's table, growing the table so that it exists; entries made by
    // growing are value-initialised (zero for plain records). Null for a thread without a table
    // or a negative index.
    T* entry(int thread, int index) {
        if (!hasTable(thread) || index < 0)
            return nullptr;
        Table<T>& table = tables[thread];
        const int old = table.count();
        if (index >= old) {
            table.setCount(index + 1);
            for (int i = old; i <= index; ++i)
                table[i] = T();
        }
        return &table[index];
    }
    // Entry `index` when the thread's table has grown that far, else null.
    const T* find(int thread, int index) const {
        if (!hasTable(thread) || index < 0 || index >= tables[thread].count())
            return nullptr;
        return &tables[thread][index];
    }

private:
    bool hasTable(int thread) const { return thread >= 0 && thread < numTables; }

    struct alignas(alignedBlockAlignment) Growth : Table<T> {
        Growth() : Table<T>(16, true) {}
    };
    std::unique_ptr<Growth[]> tables;
    int numTables = 0;
};

}  // namespace QUtils
