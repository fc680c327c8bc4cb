/*
 * Serves a block from the free list first, else from the newest chunk, and asks the heap only when
 * that chunk is full. freeAll and reset invalidate every block handed out.
 */
#include "geometry/hair/StrandDataPool.h"

#include <new>

namespace QUtils {

void StrandDataPool::reset(size_t size, int count) {
    freeAll();
    // Room for the free-list link in every block, and every block aligned for it.
    const size_t align = alignof(void*);
    // With 8-byte pointers, 3 bytes become 8 and 20 become 24.
    elementSize = size == 0 ? 0 : (size < sizeof(void*) ? sizeof(void*) : (size + align - 1) / align * align);
    perChunk = count > 0 ? count : 1;
}

void* StrandDataPool::alloc() {
    if (elementSize == 0) return nullptr;
    if (freeList) {
        void* block = freeList;
        freeList = *static_cast<void**>(block);
        return block;
    }
    // Older chunks are full, since a new one is only added once the newest is used up.
    if (!chunks || chunks->used == size_t(perChunk)) {
        Chunk* chunk = static_cast<Chunk*>(::operator new(headerBytes + elementSize * size_t(perChunk)));
        chunk->next = chunks;
        chunk->used = 0;
        chunks = chunk;
    }
    return elementAt(chunks, chunks->used++);
}

void StrandDataPool::free(void* block) {
    if (!block) return;
    *static_cast<void**>(block) = freeList;
    freeList = block;
}

void StrandDataPool::freeAll() {
    while (chunks) {
        Chunk* next = chunks->next;
        ::operator delete(chunks);
        chunks = next;
    }
    // The links lay inside the deleted chunks, so the list must not outlive them.
    freeList = nullptr;
}

int StrandDataPool::chunkCount() const {
    int n = 0;
    for (Chunk* c = chunks; c; c = c->next) ++n;
    return n;
}

}  // namespace QUtils
