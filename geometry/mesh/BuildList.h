// The build list of the face trees: a block sequence of build records, used by one thread
// without locking. A node's records are the first `count` of the list; the end of the list
// doubles as a stack of right-hand records waiting for their turn.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "framework/plugin/Sequence.h"
#include "platform/os/LargeBlock.h"

namespace QUtils {

template <class Record>
class BuildList {
public:
    static constexpr size_t recordsPerBlock = 20000;
    // Blocks beyond the first few take their records from large blocks of this many blocks'
    // storage, whose pages fault in far fewer steps (a list may hold a million records).
    static constexpr size_t plainBlocks = 2;
    static constexpr size_t blocksPerChunk = 16;

    struct Block {
        Block* next;
        Block* prev;
        size_t used;      // records in the block
        size_t capacity;  // records the block can hold
        Record* elements;
        size_t chunkBytes;  // of the large block that starts here; 0 if none starts here
    };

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
    // The slot the next push would fill, for a caller that writes a record before it knows
    // whether to keep it (commit). Valid until the next push or reserve.
    Record* reserve() {
        if (!tail || tail->used == tail->capacity) advanceTail();
        return tail->elements + tail->used;
    }
    // Keeps the record written to the reserved slot when keep is set.
    void commit(bool keep) {
        tail->used += keep;
        total += keep;
    }
    // Appends n records, unwritten, to an empty list and returns the element array of each
    // block holding them: record i lies at arrays[i / recordsPerBlock][i % recordsPerBlock].
    // Threads may then write the records, each its own.
    std::vector<Record*> appendUnwritten(size_t n) {
        std::vector<Record*> arrays;
        if (total != 0) return arrays;  // the layout above holds only from a list's start
        arrays.reserve(n / recordsPerBlock + 1);
        while (n > 0) {
            if (!tail || tail->used == tail->capacity) advanceTail();
            const size_t take = n < tail->capacity - tail->used ? n : tail->capacity - tail->used;
            arrays.push_back(tail->elements + tail->used);
            tail->used += take;
            total += take;
            n -= take;
        }
        return arrays;
    }
    // The records block by block: each block's element array and its record count.
    struct Span {
        Record* records;
        size_t count;
    };
    std::vector<Span> spans() const {
        std::vector<Span> out;
        for (Block* block = first; block && block->used > 0; block = block->next)
            out.push_back(Span{block->elements, block->used});
        return out;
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
        size_t index = 0;
        while (block) {
            Block* next = block->next;
            if (index < plainBlocks)
                ::operator delete(block->elements);
            else if (block->chunkBytes > 0)
                os::freeLargeBlock(block->elements, block->chunkBytes);
            ::operator delete(block);
            block = next;
            ++index;
        }
        first = tail = nullptr;
        total = 0;
        numBlocks = 0;
        chunkNext = nullptr;
        chunkLeft = 0;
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

    // Overwrites records from the first on, one slot at a time: slot() is where the next
    // record goes, and advance(true) moves past it. A writer that never passes a reader of the
    // same list (Cursor) only writes slots that reader has read.
    struct Writer {
        Block* block;
        size_t index;
    };
    Writer writer() const { return Writer{first, 0}; }
    Record* slot(Writer& writer) const {
        while (writer.index >= writer.block->used) {
            writer.block = writer.block->next;
            writer.index = 0;
        }
        return writer.block->elements + writer.index;
    }
    static void advance(Writer& writer, bool keep) { writer.index += keep; }

private:
    static_assert(std::is_trivially_default_constructible<Record>::value &&
                      std::is_trivially_destructible<Record>::value,
                  "records live in raw storage");

    void advanceTail() {
        if (tail && tail->next) {
            tail = tail->next;
            return;
        }
        Block* block = static_cast<Block*>(::operator new(sizeof(Block)));
        try {
            *block = Block{nullptr, tail, 0, recordsPerBlock, nullptr, 0};
            block->elements = newElements(*block);
        } catch (...) {
            ::operator delete(block);
            throw;
        }
        if (tail)
            tail->next = block;
        else
            first = block;
        tail = block;
        ++numBlocks;
    }

    Record* newElements(Block& block) {
        const size_t bytes = recordsPerBlock * sizeof(Record);
        if (numBlocks < plainBlocks) return static_cast<Record*>(::operator new(bytes));
        if (chunkLeft == 0) {
            const size_t chunkBytes = blocksPerChunk * bytes;
            chunkNext = static_cast<Record*>(os::allocateLargeBlock(chunkBytes));
            if (!chunkNext) throwSequenceBlockFailure();
            chunkLeft = blocksPerChunk;
            block.chunkBytes = chunkBytes;
        }
        Record* elements = chunkNext;
        chunkNext += recordsPerBlock;
        --chunkLeft;
        return elements;
    }

    // Blocks before the tail are full, blocks after it are empty.
    Block* first = nullptr;
    Block* tail = nullptr;
    size_t total = 0;
    size_t numBlocks = 0;
    Record* chunkNext = nullptr;  // storage of the next block carved from the current chunk
    size_t chunkLeft = 0;         // blocks still to carve from it
};

}  // namespace QUtils
