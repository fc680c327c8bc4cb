// The build list of the face trees: a block sequence of build records, used by one thread
// without locking. A node's records are the first `count` of the list; the end of the list
// doubles as a stack of right-hand records waiting for their turn.
#pragma once

#include <cstddef>
#include <new>

#include "framework/plugin/Sequence.h"

namespace QUtils {

template <class Record>
class BuildList {
public:
    static constexpr size_t recordsPerBlock = 20000;
    typedef _SequenceBlock<Record> Block;

    BuildList() = default;
    ~BuildList() { freeMem(); }
    BuildList(const BuildList&) = delete;
    BuildList& operator=(const BuildList&) = delete;

    size_t count() const { return total; }

    void push(const Record& record) {
        if (!tail || tail->used == tail->capacity) advanceTail();
        tail->elements[tail->used++] = record;
        ++total;
    }
    // Removes the last record; false when the list is empty.
    bool pop(Record& record) {
        if (total == 0) return false;
        while (tail->used == 0) tail = tail->prev;
        record = tail->elements[--tail->used];
        --total;
        return true;
    }
    // Drops records from the end until n remain.
    void truncate(size_t n) {
        while (total > n) {
            while (tail->used == 0) tail = tail->prev;
            size_t drop = total - n;
            if (drop > tail->used) drop = tail->used;
            tail->used -= drop;
            total -= drop;
        }
    }
    // Empties the list and keeps its blocks for the next use.
    void reset() {
        for (Block* block = first; block; block = block->next) block->used = 0;
        tail = first;
        total = 0;
    }
    void freeMem() {
        Block* block = first;
        while (block) {
            Block* next = block->next;
            block->~Block();
            ::operator delete(block);
            block = next;
        }
        first = tail = nullptr;
        total = 0;
    }

    // Reads (or overwrites) the records from the first on: Cursor c = begin(); next(c) ...
    struct Cursor {
        Block* block;
        size_t index;
    };
    Cursor begin() const { return Cursor{first, 0}; }
    Record* next(Cursor& cursor) const {
        while (cursor.block && cursor.index >= cursor.block->used) {
            cursor.block = cursor.block->next;
            cursor.index = 0;
        }
        return cursor.block ? cursor.block->elements + cursor.index++ : nullptr;
    }

private:
    void advanceTail() {
        if (tail && tail->next) {
            tail = tail->next;
            return;
        }
        void* memory = ::operator new(sizeof(Block));
        Block* block;
        try {
            block = new (memory) Block(recordsPerBlock);
        } catch (...) {
            ::operator delete(memory);
            throw;
        }
        block->prev = tail;
        if (tail)
            tail->next = block;
        else
            first = block;
        tail = block;
    }

    // Blocks before the tail are full, blocks after it are empty.
    Block* first = nullptr;
    Block* tail = nullptr;
    size_t total = 0;
};

}  // namespace QUtils
