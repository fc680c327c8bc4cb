#include "geometry/displaced/BlockPool.h"

#include <algorithm>
#include <mutex>

#include "framework/plugin/Allocation.h"

namespace QUtils {

namespace {

constexpr int kFreedChunks = BlockPool::threadFreedChunks;  // chunks a thread's freed slots lie in
constexpr int kClaims = BlockPool::threadClaimedChunks;      // chunks a thread holds claims on at once
constexpr int kCachedPools = BlockPool::threadPools;         // pools a thread keeps slots of at once

std::atomic<uint64_t> nextGeneration{1};

// The thread-safe pools alive in this library, so that a thread ending (or dropping the cache
// of a pool it no longer uses) gives slots back only to a pool that still exists. A list
// through the pools themselves under a lock without a destructor: threads may end after the
// library's statics are gone, and nothing here holds heap memory of its own.
std::mutex livePoolsLock;
BlockPool* livePools = nullptr;

// A kept slot's link to the next one: the prefix's second word (the first keeps pointing to
// the chunk).
char*& nextKept(char* slot) { return *reinterpret_cast<char**>(slot + sizeof(void*)); }
// A slot on its chunk's free list holds the index of the next one in its first word.
int& nextFreeIndex(char* slot) { return *reinterpret_cast<int*>(slot); }
void pointBack(char* slot, BlockPoolChunk* chunk) { *reinterpret_cast<BlockPoolChunk**>(slot) = chunk; }

}  // namespace

// Slots of one chunk a thread has taken for itself: its free list as it was (chain) and its
// never-used slots from next to the chunk's end.
struct BlockPoolClaim {
    BlockPoolChunk* chunk;
    int chain;
    int chainCount;
    int next;
};

// Slots of one chunk a thread freed and keeps, last freed first, linked through their prefix's
// second word (the first keeps pointing to the chunk). Allocation may empty an entry: it is
// reused for the next chunk the thread frees into.
struct BlockPoolFreed {
    BlockPoolChunk* chunk = nullptr;
    char* head = nullptr;
    int count = 0;
    uint64_t turn = 0;  // when the thread last turned to this chunk to free a slot
};

namespace {
char* takeLastFreed(BlockPoolFreed& kept) {
    char* slot = kept.head;
    kept.head = nextKept(slot);
    --kept.count;
    return slot;
}
}  // namespace

// What one thread keeps of one pool.
struct BlockPool::ThreadCache {
    BlockPool* pool = nullptr;
    uint64_t generation = 0;
    unsigned lastUse = 0;
    BlockPoolFreed freed[kFreedChunks];
    int freedChunks = 0;  // entries in use, empty ones among them
    int current = 0;      // the entry freed into last: slots are taken from it first
    uint64_t freedTurns = 0;
    BlockPoolClaim claims[kClaims];
    int claimCount = 0;

    void forget() {
        forgetFreed();
        claimCount = 0;
    }
    void forgetFreed() {
        freedChunks = 0;
        current = 0;
        freed[0] = BlockPoolFreed();
    }

    // Makes the entry turned to last that still has slots the current one; false when none has.
    bool turnToLatestFreed() {
        int latest = -1;
        for (int i = 0; i < freedChunks; ++i)
            if (freed[i].count > 0 && (latest < 0 || freed[i].turn > freed[latest].turn)) latest = i;
        if (latest < 0) return false;
        current = latest;
        return true;
    }
};

// One thread's caches, one per pool it uses (up to kCachedPools; the least recently used
// gives its slots back to make room).
struct BlockPoolThreadCaches {
    BlockPool* pools[kCachedPools] = {};  // each cache's pool, looked up on one cache line
    BlockPool::ThreadCache caches[kCachedPools];
    unsigned uses = 0;

    ~BlockPoolThreadCaches() {
        for (BlockPool::ThreadCache& cache : caches) drop(cache);
    }

    // The cache of the pool, emptied when it holds slots of chunks freeAll dropped.
    BlockPool::ThreadCache& of(BlockPool* pool) {
        int i = 0;
        while (i < kCachedPools && pools[i] != pool) ++i;
        if (i == kCachedPools) return adopt(pool);
        BlockPool::ThreadCache& cache = caches[i];
        const uint64_t generation = pool->generation.load(std::memory_order_relaxed);
        if (cache.generation != generation) {
            cache.forget();
            cache.generation = generation;
        }
        cache.lastUse = ++uses;
        return cache;
    }

    // A cache for a pool the thread keeps nothing of: an unused one, else the least recently
    // used one, emptied. Kept out of line so that the look-up above stays small enough to be
    // inlined into every alloc and free.
    __attribute__((noinline)) BlockPool::ThreadCache& adopt(BlockPool* pool) {
        int oldest = 0;
        for (int i = 1; i < kCachedPools; ++i)
            if (!caches[i].pool || (caches[oldest].pool && caches[i].lastUse < caches[oldest].lastUse)) oldest = i;
        BlockPool::ThreadCache& cache = caches[oldest];
        drop(cache);
        cache.pool = pools[oldest] = pool;
        cache.generation = pool->generation.load(std::memory_order_relaxed);
        cache.lastUse = ++uses;
        return cache;
    }

    // Gives the cache's slots back to its pool if that pool (of that generation) still exists.
    static void drop(BlockPool::ThreadCache& cache) {
        if (cache.pool) {
            std::lock_guard<std::mutex> hold(livePoolsLock);
            if (BlockPool::isLive(cache.pool) &&
                cache.pool->generation.load(std::memory_order_relaxed) == cache.generation)
                cache.pool->giveBackAll(cache);
        }
        cache.forget();
        cache.pool = nullptr;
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
        ThreadCache& cache = threadCaches.of(this);
        BlockPoolFreed& kept = cache.freed[cache.current];
        return (kept.count > 0 ? takeLastFreed(kept) : takeKept(cache)) + slotPrefix;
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

// A slot the cache freed into another chunk than the current one, else from its claims, then
// from chunks claimed now.
char* BlockPool::takeKept(ThreadCache& cache) {
    if (cache.turnToLatestFreed()) return takeLastFreed(cache.freed[cache.current]);
    cache.forgetFreed();  // every entry is empty: none to look through until the next free
    for (;;) {
        while (cache.claimCount > 0) {
            BlockPoolClaim& claim = cache.claims[cache.claimCount - 1];
            char* slot = nullptr;
            if (claim.chain >= 0) {
                slot = slotAt(claim.chunk, claim.chain);
                claim.chain = nextFreeIndex(slot);
                --claim.chainCount;
            } else if (claim.next < capacity) {
                slot = slotAt(claim.chunk, claim.next++);
            } else {
                --cache.claimCount;
                continue;
            }
            pointBack(slot, claim.chunk);
            return slot;
        }
        claimChunks(cache);
    }
}

void BlockPool::claimChunks(ThreadCache& cache) {
    enterLock();
    try {
        // Enough chunks for a batch far larger than one expansion's grain, without reading
        // their free lists under the lock.
        const int enough = std::max(1, capacity / 2);
        int claimed = 0;
        while (freeChunks && cache.claimCount < kClaims && claimed < enough) {
            BlockPoolChunk* chunk = freeChunks;
            cache.claims[cache.claimCount++] =
                BlockPoolClaim{chunk, chunk->freeHead, chunk->freshIndex - chunk->used, chunk->freshIndex};
            claimed += capacity - chunk->used;
            chunk->freeHead = -1;
            chunk->freshIndex = capacity;
            chunk->used = capacity;
            freeChunks = chunk->nextFree;
            if (freeChunks) freeChunks->prevFree = nullptr;
            chunk->nextFree = nullptr;
        }
        if (cache.claimCount == 0) {
            BlockPoolChunk* chunk = newChunk();
            chunk->freshIndex = capacity;
            chunk->used = capacity;
            cache.claims[cache.claimCount++] = BlockPoolClaim{chunk, -1, 0, 0};
        }
    } catch (...) {
        lock.leave();
        throw;
    }
    lock.leave();
}

BlockPoolChunk* BlockPool::newChunk() {
    auto* chunk = static_cast<BlockPoolChunk*>(::operator new(chunkBytes));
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
    return chunk;
}

char* BlockPool::takeSlot() {
    BlockPoolChunk* chunk = freeChunks;
    if (!chunk) {
        chunk = newChunk();
        freeChunks = chunk;
    }
    char* slot;
    if (chunk->freeHead < 0) {
        slot = slotAt(chunk, chunk->freshIndex++);
    } else {
        slot = slotAt(chunk, chunk->freeHead);
        chunk->freeHead = nextFreeIndex(slot);
    }
    ++chunk->used;
    pointBack(slot, chunk);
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
    if (pool->shared.load(std::memory_order_relaxed)) {
        ThreadCache& cache = threadCaches.of(pool);
        BlockPoolFreed& kept =
            cache.freed[cache.current].chunk == chunk ? cache.freed[cache.current] : pool->keepFreedOf(cache, chunk);
        nextKept(slot) = kept.head;
        kept.head = slot;
        ++kept.count;
        return;
    }
    if (pool->threadSafe) pool->enterLock();
    pool->returnSlots(chunk, pool->indexOf(chunk, slot), slot, 1, pool->capacity);
    if (pool->threadSafe) pool->lock.leave();
}

BlockPoolFreed& BlockPool::keepFreedOf(ThreadCache& cache, BlockPoolChunk* chunk) {
    int index = 0;
    while (index < cache.freedChunks && cache.freed[index].chunk != chunk) ++index;
    if (index == cache.freedChunks) {
        index = 0;
        while (index < cache.freedChunks && cache.freed[index].count > 0) ++index;
        if (index == kFreedChunks) {
            giveBackOlderFreed(cache);
            index = cache.freedChunks;
        }
        if (index == cache.freedChunks) ++cache.freedChunks;
        cache.freed[index] = BlockPoolFreed{chunk, nullptr, 0, 0};
    }
    cache.freed[index].turn = ++cache.freedTurns;
    cache.current = index;
    return cache.freed[index];
}

// Called with every entry holding slots.
void BlockPool::giveBackOlderFreed(ThreadCache& cache) {
    BlockPoolFreed older[kFreedChunks];
    const int olderCount = cache.freedChunks / 2;
    for (int n = 0; n < olderCount; ++n) {
        int oldest = 0;
        for (int i = 1; i < cache.freedChunks; ++i)
            if (cache.freed[i].turn < cache.freed[oldest].turn) oldest = i;
        older[n] = cache.freed[oldest];
        cache.freed[oldest] = cache.freed[--cache.freedChunks];
    }
    cache.turnToLatestFreed();
    giveBackFreed(older, olderCount);
}

int BlockPool::chainAsFreeList(const BlockPoolFreed& kept, char*& tail) const {
    for (char* slot = kept.head; slot;) {
        char* next = nextKept(slot);
        nextFreeIndex(slot) = next ? indexOf(kept.chunk, next) : -1;
        tail = slot;
        slot = next;
    }
    return indexOf(kept.chunk, kept.head);
}

void BlockPool::giveBackFreed(const BlockPoolFreed* entries, int count) {
    // Each chunk's slots are chained as its free list will hold them outside the lock; under
    // it, each chain is linked in at once.
    const BlockPoolFreed* kept[kFreedChunks];
    int heads[kFreedChunks];
    char* tails[kFreedChunks];
    int chains = 0;
    for (int e = 0; e < count; ++e)
        if (entries[e].count > 0) {
            kept[chains] = &entries[e];
            heads[chains] = chainAsFreeList(entries[e], tails[chains]);
            ++chains;
        }
    if (chains == 0) return;
    enterLock();
    for (int c = 0; c < chains; ++c) returnSlots(kept[c]->chunk, heads[c], tails[c], kept[c]->count, capacity);
    lock.leave();
}

void BlockPool::giveBackAll(ThreadCache& cache) {
    giveBackFreed(cache.freed, cache.freedChunks);
    if (cache.claimCount > 0) {
        // A claim's chain is walked for its tail before the lock is taken.
        char* tails[kClaims];
        for (int c = 0; c < cache.claimCount; ++c) {
            const BlockPoolClaim& claim = cache.claims[c];
            tails[c] = nullptr;
            for (int index = claim.chain; index >= 0; index = nextFreeIndex(tails[c]))
                tails[c] = slotAt(claim.chunk, index);
        }
        enterLock();
        for (int c = 0; c < cache.claimCount; ++c) {
            const BlockPoolClaim& claim = cache.claims[c];
            returnSlots(claim.chunk, claim.chain, tails[c], claim.chainCount, claim.next);
        }
        lock.leave();
    }
    cache.forget();
}

void BlockPool::returnSlots(BlockPoolChunk* chunk, int chainHead, char* chainTail, int chainCount, int freshFrom) {
    const int count = chainCount + (capacity - freshFrom);
    if (count == 0) return;
    if (chunk->used == chunk->capacity) {
        chunk->prevFree = nullptr;
        chunk->nextFree = freeChunks;
        if (freeChunks) freeChunks->prevFree = chunk;
        freeChunks = chunk;
    }
    if (chainCount > 0) {
        nextFreeIndex(chainTail) = chunk->freeHead;
        chunk->freeHead = chainHead;
    }
    // Only the claim that took a chunk's never-used slots gives them back (the chunk's fresh
    // index stayed at its end since).
    if (freshFrom < capacity) chunk->freshIndex = freshFrom;
    chunk->used -= count;
    if (chunk->used == 0) deleteChunk(chunk);
}

void BlockPool::deleteChunk(BlockPoolChunk* chunk) {
    if (chunk->prev) chunk->prev->next = chunk->next;
    else chunks = chunk->next;
    if (chunk->next) chunk->next->prev = chunk->prev;
    if (chunk->prevFree) chunk->prevFree->nextFree = chunk->nextFree;
    else if (freeChunks == chunk) freeChunks = chunk->nextFree;
    if (chunk->nextFree) chunk->nextFree->prevFree = chunk->prevFree;
    ::operator delete(chunk);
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
