// Fixed-size block pools for primitives that geometry generates on demand in large numbers
// (displaced grids and pieces, micro-triangles, and in other geometry libraries hair, particle
// and tessellated primitives). A pool hands out fixed-size slots from 64 KB chunks, keeps freed
// slots on per-chunk free lists (last freed, first reused) and gives a chunk back to the heap as
// soon as its last slot is freed, so an idle pool holds no memory.
//
// Layout on this platform: a chunk is one 65536-byte heap block, a header of pointer-sized
// fields rounded up to 16 bytes, then the slots. Each slot is a 16-byte prefix whose first word
// points back to the chunk (the second links a freed slot a thread keeps), then the object (so
// objects are 16-byte aligned); the slot size is
// the object size plus 16 rounded up to a multiple of 16, and a chunk holds
// (65536 - header) / slot size slots.
//
// A thread-safe pool takes its spinning critical section for every operation while one thread
// at a time uses it: objects may be made on one render thread and freed on another. Once two
// threads have met at its lock, each thread keeps slots of the pool for itself and reaches the
// lock only about once per chunk's worth of objects, so that threads expanding geometry at the
// same time neither queue at the lock nor hold it long:
// - the slots it freed, lying in at most threadFreedChunks (8) chunks, reused last freed first:
//   a slot of one more chunk first sends back the slots of the half of those chunks it turned
//   to longest ago, in one visit to the lock;
// - claims on up to threadClaimedChunks (4) chunks: a chunk's whole free list and its
//   never-used slots at once, taken off the free-chunk list under the lock and handed out by
//   the thread alone.
// Slots a thread keeps still count as used in their chunk, so every chunk they lie in stays
// allocated. Whatever a thread freed, the chunks it keeps so number at most 12 per pool:
// threadHeldBytes, 768 KiB, of each of the threadPools (8) pools it keeps slots of at once
// (6 MiB). A pool holds no more than that beyond the chunks its live objects lie in for each
// thread that used it: n threads together at most n x 768 KiB of one pool (32 threads:
// 24 MiB) and n x 6 MiB of all pools. A chunk goes back to the heap once its last slot is free
// and every thread has given back the slots of it that it kept, which a thread does when it
// moves on to other chunks as above, when it ends, when it drops a pool's slots for another's,
// and when the pool's objects are all dropped at once (freeAll).
// Allocation failure throws the heap report (nothing is linked then).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/os/CriticalSection.h"

namespace QUtils {

class BlockPool;
struct BlockPoolFreed;

struct BlockPoolChunk {
    int capacity;   // slots in the chunk
    int used;       // slots handed out or kept by a thread
    int freeHead;   // first slot freed before, or -1
    int freshIndex; // first slot never handed out (the end while a thread has claimed the rest)
    BlockPoolChunk* prev;
    BlockPoolChunk* next;
    BlockPoolChunk* prevFree;
    BlockPoolChunk* nextFree;
    BlockPool* owner;
};

class BlockPool {
public:
    static constexpr size_t chunkBytes = 65536;
    static constexpr size_t slotAlignment = 16;
    static constexpr size_t slotPrefix = 16;  // holds the back-pointer, keeps objects aligned
    static constexpr size_t headerBytes = (sizeof(BlockPoolChunk) + slotAlignment - 1) / slotAlignment * slotAlignment;
    // What one thread keeps of thread-safe pools once threads share them (see above).
    static constexpr int threadFreedChunks = 8;
    static constexpr int threadClaimedChunks = 4;
    static constexpr int threadPools = 8;
    static constexpr size_t threadHeldBytes = size_t(threadFreedChunks + threadClaimedChunks) * chunkBytes;

    BlockPool(size_t objectSize, int threadSafe);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Memory for one object (16-byte aligned).
    void* alloc();
    // Gives an object's slot back (after its destructor ran, if it has one).
    static void free(void* object);
    // Frees every chunk; objects still in them are not destroyed.
    void freeAll();
    // Has threads cache slots from now on, as the pool does once two threads meet at its lock
    // (thread-safe pools only); tests call it to reach that state without a race.
    void useThreadCaches() {
        if (threadSafe) shared.store(true, std::memory_order_relaxed);
    }

    size_t getSlotSize() const { return slotSize; }
    int getCapacity() const { return capacity; }
    // For tests and statistics.
    BlockPoolChunk* firstChunk() const { return chunks; }
    BlockPoolChunk* firstFreeChunk() const { return freeChunks; }
    size_t chunkCount() const;
    static BlockPoolChunk* chunkOf(const void* object) {
        return *reinterpret_cast<BlockPoolChunk* const*>(static_cast<const char*>(object) - slotPrefix);
    }
    static int slotIndexOf(const void* object);

private:
    friend struct BlockPoolThreadCaches;
    struct ThreadCache;
    void enterLock();
    char* takeSlot();  // lock held
    BlockPoolChunk* newChunk();  // lock held; linked in the chunk list only
    char* takeKept(ThreadCache& cache);  // from the thread's claims
    // Claims chunks' free slots for the cache, a new chunk when none has any (lock taken here).
    void claimChunks(ThreadCache& cache);
    // The cache's freed slots of chunk, made the ones taken first; new ones when it keeps none,
    // after giving back the older half of its chunks' slots when it keeps slots of as many
    // chunks as it may.
    BlockPoolFreed& keepFreedOf(ThreadCache& cache, BlockPoolChunk* chunk);
    void giveBackOlderFreed(ThreadCache& cache);
    // Kept freed slots relinked through their first word as the chunk's free list links them;
    // the head's index (tail set to the last slot).
    int chainAsFreeList(const BlockPoolFreed& kept, char*& tail) const;
    // Kept freed slots back to their chunks, in one visit to the lock.
    void giveBackFreed(const BlockPoolFreed* entries, int count);
    // Everything the cache keeps back to the pool (its chunks are this pool's current ones).
    void giveBackAll(ThreadCache& cache);
    // Slots of one chunk back under the lock: a chain of freed slots (head index, tail slot,
    // length) and the never-used slots from freshFrom to the chunk's end.
    void returnSlots(BlockPoolChunk* chunk, int chainHead, char* chainTail, int chainCount, int freshFrom);
    void deleteChunk(BlockPoolChunk* chunk);  // lock held
    // Whether the pool is one of this library's thread-safe pools alive now (list lock held).
    static bool isLive(const BlockPool* pool);
    char* slotAt(BlockPoolChunk* chunk, int index) const {
        return reinterpret_cast<char*>(chunk) + headerBytes + size_t(index) * slotSize;
    }
    int indexOf(BlockPoolChunk* chunk, const char* slot) const {
        return int(size_t(slot - slotAt(chunk, 0)) / slotSize);
    }

    size_t slotSize;
    int capacity;
    BlockPoolChunk* chunks = nullptr;      // every chunk, newest first
    BlockPoolChunk* freeChunks = nullptr;  // chunks with a free slot; allocation takes the head
    int threadSafe;
    os::CriticalSection lock;
    std::atomic<bool> shared{false};  // two threads met at the lock: threads cache slots
    // Names the pool's current chunks for the thread caches: a new pool (at any address) and
    // freeAll take a new one, and a cache of another generation is dropped unread.
    std::atomic<uint64_t> generation;
    BlockPool* prevLive = nullptr;  // the library's list of thread-safe pools alive
    BlockPool* nextLive = nullptr;
};

// The pool of one object type in this library, made on first use in static storage and never
// destroyed, so that objects may still be freed into it while the library shuts down (a pool
// holds no heap memory once its last object is gone).
template <class T>
BlockPool& blockPoolFor() {
    alignas(BlockPool) static unsigned char storage[sizeof(BlockPool)];
    static BlockPool* pool = new (storage) BlockPool(sizeof(T), 1);
    return *pool;
}

// A singly linked list of pooled primitives: each node is the object followed by the next
// pointer; new nodes go to the head (the tail is set when the list was empty). The owner of the
// list creates and frees its children through it.
template <class T>
class SubPrimitiveList {
public:
    struct Node {
        T object;
        Node* next;
    };

    // A new T (constructed with args) from the pool of nodes, linked at the head.
    template <class... Args>
    T* push(Args&&... args) {
        void* memory = pool().alloc();
        Node* node = reinterpret_cast<Node*>(memory);
        new (&node->object) T(static_cast<Args&&>(args)...);
        node->next = head;
        head = node;
        if (!tail) tail = node;
        ++count;
        return &node->object;
    }
    // Calls f(T&) for every object, newest first.
    template <class F>
    void forEach(F f) {
        for (Node* n = head; n; n = n->next) f(n->object);
    }
    // Gives every node back to the pool (destructors run when T has one) and empties the list.
    void clear() {
        Node* n = head;
        while (n) {
            Node* next = n->next;
            n->object.~T();
            BlockPool::free(n);
            n = next;
        }
        head = tail = nullptr;
        count = 0;
    }
    static BlockPool& pool() { return blockPoolFor<Node>(); }

    Node* head = nullptr;
    Node* tail = nullptr;
    int count = 0;
};

}  // namespace QUtils
