#include "geometry/displaced/BlockPool.h"

#include <cstring>
#include <mutex>

#include "framework/plugin/Allocation.h"

namespace QUtils {

namespace {

constexpr int kCachedSlots = 64;              // slots a thread keeps per pool
constexpr int kBatch = kCachedSlots / 4;      // slots taken from the chunks at a time
constexpr int kDrained = kCachedSlots / 2;    // slots given back when a cache overflows
constexpr int kCachedPools = 8;               // pools a thread keeps slots of at once

std::atomic<uint64_t> nextGeneration{1};

// The thread-safe pools alive in this library, so that a thread ending (or dropping the cache
// of a pool it no longer uses) gives slots back only to a pool that still exists. A list
// through the pools themselves under a lock without a destructor: threads may end after the
// library's statics are gone, and nothing here holds heap memory of its own.
std::mutex livePoolsLock;
BlockPool* livePools = nullptr;

}  // namespace

// One thread's caches of free slots, one per pool it uses (up to kCachedPools; the least
// recently used gives its slots back to make room).
struct BlockPoolThreadCaches {
    struct Cache {
        BlockPool* pool = nullptr;
        uint64_t generation = 0;
        unsigned lastUse = 0;
        int count = 0;
        char* slots[kCachedSlots];  // the last freed on top
    };
    Cache caches[kCachedPools];
    unsigned uses = 0;

    ~BlockPoolThreadCaches() {
        for (Cache& cache : caches) drop(cache);
    }

    // The cache of the pool, emptied when it holds slots of chunks freeAll dropped.
    Cache& of(BlockPool* pool) {
        const uint64_t generation = pool->generation.load(std::memory_order_relaxed);
        Cache* found = nullptr;
        Cache* oldest = &caches[0];
        for (Cache& cache : caches) {
            if (cache.pool == pool) {
                found = &cache;
                break;
            }
            if (!cache.pool || (oldest->pool && cache.lastUse < oldest->lastUse)) oldest = &cache;
        }
        if (!found) {
            drop(*oldest);
            found = oldest;
            found->pool = pool;
            found->generation = generation;
        } else if (found->generation != generation) {
            found->count = 0;
            found->generation = generation;
        }
        found->lastUse = ++uses;
        return *found;
    }

    // Gives the cache's slots back to its pool if that pool (of that generation) still exists.
    static void drop(Cache& cache) {
        if (cache.pool && cache.count > 0) {
            std::lock_guard<std::mutex> hold(livePoolsLock);
            if (BlockPool::isLive(cache.pool) &&
                cache.pool->generation.load(std::memory_order_relaxed) == cache.generation)
                cache.pool->giveBack(cache.slots, cache.count);
        }
        cache.pool = nullptr;
        cache.count = 0;
    }
};

namespace {
thread_local BlockPoolThreadCaches threadCaches;
}  // namespace

BlockPool::BlockPool(size_t objectSize, int threadSafe)
    : slotSize((objectSize + slotPrefix + slotAlignment - 1) / slotAlignment * slotAlignment),
      capacity(int((chunkBytes - headerBytes) / slotSize)),
      threadSafe(threadSafe),
      generation(nextGeneration.fetch_add(1, std::memory_order_relaxed)) {
    initSpinningCriticalSection(lock);
    if (threadSafe) {
        std::lock_guard<std::mutex> hold(livePoolsLock);
        nextLive = livePools;
        if (livePools) livePools->prevLive = this;
        livePools = this;
    }
}

BlockPool::~BlockPool() {
    if (threadSafe) {
        std::lock_guard<std::mutex> hold(livePoolsLock);
        if (prevLive) prevLive->nextLive = nextLive;
        else livePools = nextLive;
        if (nextLive) nextLive->prevLive = prevLive;
    }
    freeAll();
    deleteCriticalSection(lock);
}

bool BlockPool::isLive(const BlockPool* pool) {
    for (const BlockPool* live = livePools; live; live = live->nextLive)
        if (live == pool) return true;
    return false;
}

// Enters the lock, noting when another thread holds it: from then on threads cache slots.
void BlockPool::enterLock() {
    if (lock.tryEnter()) return;
    shared.store(true, std::memory_order_relaxed);
    lock.enter();
}

void* BlockPool::alloc() {
    if (shared.load(std::memory_order_relaxed)) {
        BlockPoolThreadCaches::Cache& cache = threadCaches.of(this);
        if (cache.count == 0) {
            // A batch from the chunks, stacked so that the first taken comes out first.
            char* batch[kBatch];
            int taken = 0;
            enterLock();
            try {
                for (; taken < kBatch; ++taken) batch[taken] = takeSlot();
            } catch (...) {
                if (taken == 0) {
                    lock.leave();
                    throw;
                }
            }
            lock.leave();
            for (int i = taken - 1; i >= 0; --i) cache.slots[cache.count++] = batch[i];
        }
        return cache.slots[--cache.count] + slotPrefix;
    }
    if (!threadSafe) return takeSlot() + slotPrefix;
    enterLock();
    char* slot;
    try {
        slot = takeSlot();
    } catch (...) {
        lock.leave();
        throw;
    }
    lock.leave();
    return slot + slotPrefix;
}

char* BlockPool::takeSlot() {
    BlockPoolChunk* chunk = freeChunks;
    if (!chunk) {
        chunk = static_cast<BlockPoolChunk*>(::operator new(chunkBytes));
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
    return slot;
}

void BlockPool::free(void* object) {
    if (!object) return;
    char* slot = static_cast<char*>(object) - slotPrefix;
    BlockPoolChunk* chunk = *reinterpret_cast<BlockPoolChunk**>(slot);
    BlockPool* pool = chunk->owner;
    if (!pool->shared.load(std::memory_order_relaxed)) {
        pool->release(chunk, slot);
        return;
    }
    // The slot keeps its back-pointer while cached.
    BlockPoolThreadCaches::Cache& cache = threadCaches.of(pool);
    if (cache.count == kCachedSlots) {
        pool->giveBack(cache.slots, kDrained);  // the least recently freed
        std::memmove(cache.slots, cache.slots + kDrained, sizeof(char*) * (kCachedSlots - kDrained));
        cache.count -= kDrained;
    }
    cache.slots[cache.count++] = slot;
}

void BlockPool::release(BlockPoolChunk* chunk, char* slot) {
    if (threadSafe) enterLock();
    releaseLocked(chunk, slot);
    if (threadSafe) lock.leave();
}

void BlockPool::giveBack(char* const* slots, int count) {
    enterLock();
    for (int i = 0; i < count; ++i) releaseLocked(*reinterpret_cast<BlockPoolChunk**>(slots[i]), slots[i]);
    lock.leave();
}

void BlockPool::releaseLocked(BlockPoolChunk* chunk, char* slot) {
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
}

void BlockPool::freeAll() {
    if (threadSafe) enterLock();
    while (chunks) {
        BlockPoolChunk* next = chunks->next;
        ::operator delete(chunks);
        chunks = next;
    }
    freeChunks = nullptr;
    generation.store(nextGeneration.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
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
