// Fixed-size block pools for primitives that geometry generates on demand in large numbers
// (displaced grids and pieces, micro-triangles, and in other geometry libraries hair, particle
// and tessellated primitives). A pool hands out fixed-size slots from 64 KB chunks, keeps freed
// slots on per-chunk free lists (last freed, first reused) and gives a chunk back to the heap as
// soon as its last slot is freed, so an idle pool holds no memory.
//
// Layout on this platform: a chunk is one 65536-byte heap block, a header of pointer-sized
// fields rounded up to 16 bytes, then the slots. Each slot is a 16-byte prefix whose first word
// points back to the chunk, then the object (so objects are 16-byte aligned); the slot size is
// the object size plus 16 rounded up to a multiple of 16, and a chunk holds
// (65536 - header) / slot size slots.
//
// A thread-safe pool takes its spinning critical section for every operation while one thread
// at a time uses it: objects may be made on one render thread and freed on another. Once two
// threads have met at its lock, each thread keeps a small cache of the pool's free slots
// (last freed, first reused) and reaches the lock only to refill or drain it in batches, so
// threads no longer share one lock per object. Slots in a cache still count as used in their
// chunk: a chunk goes back to the heap once its last slot has left every cache, which a
// thread's caches do when they overflow, when the thread ends, and when the pool's objects are
// all dropped at once (freeAll). Allocation failure throws the heap report (nothing is linked
// then).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/os/CriticalSection.h"

namespace QUtils {

class BlockPool;

struct BlockPoolChunk {
    int capacity;   // slots in the chunk
    int used;       // slots handed out
    int freeHead;   // first slot freed before, or -1
    int freshIndex; // first slot never handed out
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
    void enterLock();
    char* takeSlot();  // lock held
    void release(BlockPoolChunk* chunk, char* slot);
    void releaseLocked(BlockPoolChunk* chunk, char* slot);
    // Slots of a thread's cache back to their chunks, under the lock.
    void giveBack(char* const* slots, int count);
    // Whether the pool is one of this library's thread-safe pools alive now (list lock held).
    static bool isLive(const BlockPool* pool);
    char* slotAt(BlockPoolChunk* chunk, int index) const {
        return reinterpret_cast<char*>(chunk) + headerBytes + size_t(index) * slotSize;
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
