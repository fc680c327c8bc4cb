// Equal-sized blocks of knot data for the strands of one fur primitive, handed out from chunks
// of a fixed number of elements (a chunk: its link and used count, then the elements) and
// recycled through a free list. Not thread-safe: its owner is never expanded on two threads at
// once.
#pragma once

#include <cstddef>

namespace QUtils {

class StrandDataPool {
public:
    StrandDataPool() = default;
    ~StrandDataPool() { freeAll(); }
    StrandDataPool(const StrandDataPool&) = delete;
    StrandDataPool& operator=(const StrandDataPool&) = delete;

    // Empties the pool and sets the block size (bytes, 0: no blocks; rounded up to a multiple of
    // a pointer's alignment) and chunk length.
    void reset(size_t elementSize, int perChunk);
    // Null when the element size is 0.
    void* alloc();
    void free(void* block);
    // Gives every chunk back to the heap.
    void freeAll();

    size_t getElementSize() const { return elementSize; }
    int chunkCount() const;

private:
    struct Chunk {
        Chunk* next;
        size_t used;
    };
    static constexpr size_t headerBytes = (sizeof(Chunk) + 15) / 16 * 16;
    char* elementAt(Chunk* chunk, size_t i) const {
        return reinterpret_cast<char*>(chunk) + headerBytes + i * elementSize;
    }

    Chunk* chunks = nullptr;  // newest first
    void* freeList = nullptr;
    size_t elementSize = 0;
    int perChunk = 1000;
};

}  // namespace QUtils
