#include "geometry/displaced/BlockPool.h"

#include "framework/plugin/Allocation.h"

namespace QUtils {

BlockPool::BlockPool(size_t objectSize, int threadSafe)
    : slotSize((objectSize + slotPrefix + slotAlignment - 1) / slotAlignment * slotAlignment),
      capacity(int((chunkBytes - headerBytes) / slotSize)),
      threadSafe(threadSafe) {
    initSpinningCriticalSection(lock);
}

BlockPool::~BlockPool() {
    freeAll();
    deleteCriticalSection(lock);
}

void* BlockPool::alloc() {
    if (threadSafe) lock.enter();
    BlockPoolChunk* chunk = freeChunks;
    if (!chunk) {
        void* memory;
        try {
            memory = ::operator new(chunkBytes);
        } catch (...) {
            if (threadSafe) lock.leave();
            throw;
        }
        chunk = static_cast<BlockPoolChunk*>(memory);
        chunk->capacity = capacity;
        chunk->used = 0;
        chunk->freeHead = -1;
        chunk->freshIndex = 0;
        chunk->prev = nullptr;
        chunk->next = chunks;
        if (chunks) chunks->prev = chunk;
        chunk->prevFree = chunk->nextFree = nullptr;
        chunk->owner = this;
        chunks = chunk;
        freeChunks = chunk;
    }
    char* slot;
    if (chunk->freeHead < 0) {
        slot = slotAt(chunk, chunk->freshIndex++);
    } else {
        slot = slotAt(chunk, chunk->freeHead);
        chunk->freeHead = *reinterpret_cast<int*>(slot);
    }
    ++chunk->used;
    *reinterpret_cast<BlockPoolChunk**>(slot) = chunk;
    if (chunk->used == chunk->capacity) {
        freeChunks = chunk->nextFree;
        if (freeChunks) freeChunks->prevFree = nullptr;
        chunk->nextFree = nullptr;
    }
    if (threadSafe) lock.leave();
    return slot + slotPrefix;
}

void BlockPool::free(void* object) {
    if (!object) return;
    char* slot = static_cast<char*>(object) - slotPrefix;
    BlockPoolChunk* chunk = *reinterpret_cast<BlockPoolChunk**>(slot);
    chunk->owner->release(chunk, slot);
}

void BlockPool::release(BlockPoolChunk* chunk, char* slot) {
    if (threadSafe) lock.enter();
    if (chunk->used == chunk->capacity) {
        chunk->prevFree = nullptr;
        chunk->nextFree = freeChunks;
        if (freeChunks) freeChunks->prevFree = chunk;
        freeChunks = chunk;
    }
    *reinterpret_cast<int*>(slot) = chunk->freeHead;
    chunk->freeHead = int(size_t(slot - slotAt(chunk, 0)) / slotSize);
    if (--chunk->used == 0) {
        if (chunk->prev) chunk->prev->next = chunk->next;
        else chunks = chunk->next;
        if (chunk->next) chunk->next->prev = chunk->prev;
        if (chunk->prevFree) chunk->prevFree->nextFree = chunk->nextFree;
        else if (freeChunks == chunk) freeChunks = chunk->nextFree;
        if (chunk->nextFree) chunk->nextFree->prevFree = chunk->prevFree;
        ::operator delete(chunk);
    }
    if (threadSafe) lock.leave();
}

void BlockPool::freeAll() {
    if (threadSafe) lock.enter();
    while (chunks) {
        BlockPoolChunk* next = chunks->next;
        ::operator delete(chunks);
        chunks = next;
    }
    freeChunks = nullptr;
    if (threadSafe) lock.leave();
}

size_t BlockPool::chunkCount() const {
    size_t n = 0;
    for (BlockPoolChunk* c = chunks; c; c = c->next) ++n;
    return n;
}

int BlockPool::slotIndexOf(const void* object) {
    const BlockPoolChunk* chunk = chunkOf(object);
    const char* first = reinterpret_cast<const char*>(chunk) + headerBytes;
    return int(size_t(static_cast<const char*>(object) - slotPrefix - first) / chunk->owner->slotSize);
}

}  // namespace QUtils
