// Block pools: chunk life, free-chunk order, slot reuse, the layout of this platform, the pooled
// child list, and allocation failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PoolTestSupport.h"
#include "geometry/displaced/BlockPool.h"

using namespace QUtils;

namespace {

// A slot is the object size plus 16 bytes, rounded up to a multiple of 16: for 40 bytes, (40 + 31)
// / 16 = 4 whole units, so 64 bytes. The capacity is the number of whole slots that fit in 65536
// bytes after the header.
TEST(BlockPool, LayoutOfThisPlatform) {
    for (size_t objectSize : {1u, 16u, 40u, 100u, 188u}) {
        BlockPool pool(objectSize, 0);
        const size_t slot = (objectSize + 16 + 15) / 16 * 16;
        EXPECT_EQ(pool.getSlotSize(), slot) << objectSize;
        EXPECT_EQ(BlockPool::headerBytes % 16, 0u);
        EXPECT_GE(BlockPool::headerBytes, sizeof(BlockPoolChunk));
        EXPECT_EQ(size_t(pool.getCapacity()), (65536 - BlockPool::headerBytes) / slot);
        // Every slot, the last included, lies inside the chunk; objects are 16-byte aligned.
        std::vector<void*> objects;
        for (int i = 0; i < pool.getCapacity(); ++i) objects.push_back(pool.alloc());
        EXPECT_EQ(pool.chunkCount(), 1u);
        const char* chunk = reinterpret_cast<const char*>(BlockPool::chunkOf(objects.back()));
        for (void* o : objects) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(o) % 16, 0u);
            EXPECT_LE(static_cast<const char*>(o) + objectSize, chunk + 65536);
        }
        // Writes the last object to its full size, which would run past the chunk if the capacity
        // were one too high.
        std::memset(objects.back(), 0xAB, objectSize);
        // free is static and takes no pool: the chunk is found from the object's address alone.
        for (void* o : objects) BlockPool::free(o);
        EXPECT_EQ(pool.chunkCount(), 0u);
    }
}

// A chunk is released with its last object, so no empty chunk is kept in reserve. The next alloc
// starts a new one at slot 0.
TEST(BlockPool, ChunkOfTheOnlyObjectIsFreedAndRemade) {
    BlockPool pool(24, 0);
    void* a = pool.alloc();
    EXPECT_EQ(pool.chunkCount(), 1u);
    BlockPool::free(a);
    EXPECT_EQ(pool.chunkCount(), 0u);
    EXPECT_EQ(pool.firstFreeChunk(), nullptr);
    void* b = pool.alloc();
    EXPECT_EQ(pool.chunkCount(), 1u);
    EXPECT_EQ(BlockPool::slotIndexOf(b), 0);
    BlockPool::free(b);
}

TEST(BlockPool, FullChunkGivenASlotBackIsUsedFirst) {
    BlockPool pool(200, 0);
    std::vector<void*> a;
    for (int i = 0; i < pool.getCapacity(); ++i) a.push_back(pool.alloc());
    BlockPoolChunk* chunkA = BlockPool::chunkOf(a[0]);
    EXPECT_EQ(pool.firstFreeChunk(), nullptr);  // full: off the free-chunk list
    void* b = pool.alloc();
    BlockPoolChunk* chunkB = BlockPool::chunkOf(b);
    EXPECT_NE(chunkA, chunkB);
    EXPECT_EQ(pool.firstChunk(), chunkB);
    EXPECT_EQ(pool.firstFreeChunk(), chunkB);
    // Chunk B still has free slots, yet the full chunk A goes to the front of the free list as
    // soon as it gets one back. The next alloc therefore returns exactly the slot of a[7].
    BlockPool::free(a[7]);
    EXPECT_EQ(pool.firstFreeChunk(), chunkA);
    void* again = pool.alloc();
    EXPECT_EQ(again, a[7]);
    a[7] = again;
    for (void* o : a) BlockPool::free(o);
    BlockPool::free(b);
    EXPECT_EQ(pool.chunkCount(), 0u);
}

// Freed slots form a stack inside the chunk: freeing 1, 3, 2 hands them out again as 2, 3, 1.
// Slots never used before come after them.
TEST(BlockPool, SlotsReusedLastFreedFirst) {
    BlockPool pool(8, 1);
    void* o[5];
    for (void*& p : o) p = pool.alloc();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(BlockPool::slotIndexOf(o[i]), i);
    BlockPool::free(o[1]);
    BlockPool::free(o[3]);
    BlockPool::free(o[2]);
    EXPECT_EQ(pool.alloc(), o[2]);
    EXPECT_EQ(pool.alloc(), o[3]);
    EXPECT_EQ(pool.alloc(), o[1]);
    EXPECT_EQ(BlockPool::slotIndexOf(pool.alloc()), 5);  // then fresh slots
    // The object in slot 5 was not kept in a variable, so the pool is emptied as a whole.
    pool.freeAll();
    EXPECT_EQ(pool.chunkCount(), 0u);
}

// A slot takes 32016 bytes here, so a and b fill the chunk and the next alloc has to ask for a new
// one. That request is made to fail, and the pool must come out of it unchanged.
TEST(BlockPool, FailedChunkThrowsTheReportAndKeepsThePool) {
    BlockPool pool(32000, 1);  // two slots per chunk
    void* a = pool.alloc();
    void* b = pool.alloc();
    const std::string text = pooltest::reportOfAllocWithoutChunks(pool);
    EXPECT_EQ(text.rfind("Memory allocation failure; 65536 bytes requested;", 0), 0u) << text;
    EXPECT_EQ(pool.chunkCount(), 1u);
    EXPECT_EQ(pool.firstFreeChunk(), nullptr);
    void* c = pool.alloc();  // the lock was left: the pool works on
    EXPECT_EQ(pool.chunkCount(), 2u);
    for (void* o : {a, b, c}) BlockPool::free(o);
    EXPECT_EQ(pool.chunkCount(), 0u);
}

// Counts constructions from an int against destructions. An implicit copy would not be counted but
// its destruction would, so a list that copied its objects would upset alive.
struct Counted {
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
    int value;
    static int alive;
};
int Counted::alive = 0;

TEST(SubPrimitiveList, NewestFirstAndClearGivesSlotsBack) {
    SubPrimitiveList<Counted> list;
    for (int i = 0; i < 3; ++i) list.push(i);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.head->object.value, 2);
    EXPECT_EQ(list.tail->object.value, 0);
    std::vector<int> seen;
    list.forEach([&](Counted& c) { seen.push_back(c.value); });
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Counted::alive, 3);
    // The pool belongs to the list type and not to one list, so this count holds only while no
    // other list of Counted has objects.
    EXPECT_EQ(SubPrimitiveList<Counted>::pool().chunkCount(), 1u);
    list.clear();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(SubPrimitiveList<Counted>::pool().chunkCount(), 0u);
}

}  // namespace
