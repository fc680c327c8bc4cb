// Displacement work spread over several threads (run under the thread sanitizer as well).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MapFixtures.h"
#include "PoolTestSupport.h"
#include "framework/plugin/Allocation.h"
#include "geometry/displaced/BlockPool.h"

using namespace QUtils;
using disptest::MapParams;

namespace {

// Counts the samples of each row.
class RowCounter : public TextureSampler {
public:
    explicit RowCounter(int rows) : counts(size_t(rows)), rows(rows) {}
    float sample(float u, float v, int threadIndex) override {
        counts[size_t(std::lround(v * float(rows)))].fetch_add(1, std::memory_order_relaxed);
        return u - v;
    }
    std::vector<std::atomic<int>> counts;
    int rows;
};

TEST(DisplacementMapThreads, EveryRowSampledOnceWhateverTheThreads) {
    ThreadManager threads(4);
    for (int n = 1; n <= 16; ++n) {
        RowCounter sampler(40);
        auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 41}, &threads, n);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(sampler.counts[size_t(i)].load(), 40) << n << " threads, row " << i;
        float lo, hi;
        map->getRange(lo, hi);
        EXPECT_EQ(lo, -39.0f / 40.0f);
        EXPECT_EQ(hi, 39.0f / 40.0f);
    }
}

}  // namespace

namespace {

// Eight threads allocate and free at random; every object keeps its contents and no slot is
// lost or shared. Objects of 1,000 bytes spread each thread's frees over about a hundred
// chunks, so it keeps turning to new ones and gives its older ones' slots back.
TEST(BlockPoolThreads, RandomAllocAndFreeLoseNoSlot) {
    for (size_t objectSize : {48u, 1000u}) {
        BlockPool pool(objectSize, 1);
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&pool, &failures, t] {
                std::mt19937 rng(unsigned(t) + 1);
                std::vector<uint32_t*> mine;
                for (int step = 0; step < 20000; ++step) {
                    if (mine.empty() || rng() % 3 != 0) {
                        auto* o = static_cast<uint32_t*>(pool.alloc());
                        for (int k = 0; k < 12; ++k) o[k] = uint32_t(t * 1000000 + step);
                        mine.push_back(o);
                    } else {
                        const size_t i = rng() % mine.size();
                        uint32_t* o = mine[i];
                        for (int k = 1; k < 12; ++k)
                            if (o[k] != o[0] || o[0] / 1000000 != uint32_t(t)) ++failures;
                        BlockPool::free(o);
                        mine[i] = mine.back();
                        mine.pop_back();
                    }
                }
                for (uint32_t* o : mine) BlockPool::free(o);
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(failures.load(), 0) << objectSize;
        EXPECT_EQ(pool.chunkCount(), 0u) << objectSize;
        EXPECT_EQ(pool.firstFreeChunk(), nullptr) << objectSize;
    }
}

// Objects made on one thread and freed on others while those make their own: four threads
// pass every object they make to the next, which checks and frees it. Nothing is handed out
// twice, and once the threads have ended the pool holds no chunk.
TEST(BlockPoolThreads, ObjectsMadeOnOneThreadAndFreedOnAnotherAllComeBack) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    BlockPool pool(40, 1);
    pool.useThreadCaches();
    const int perRound = pool.getCapacity() / 2 + 7;  // claims end inside chunks
    std::vector<std::vector<uint32_t*>> handed(kThreads);
    std::mutex handedLock;
    std::atomic<int> failures{0};
    std::atomic<int> arrived{0};
    auto barrier = [&](int phase) {
        arrived.fetch_add(1);
        while (arrived.load() < kThreads * (phase + 1)) std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<uint32_t*> made;
                for (int i = 0; i < perRound; ++i) {
                    auto* o = static_cast<uint32_t*>(pool.alloc());
                    for (int k = 0; k < 10; ++k) o[k] = uint32_t(t << 24 | round << 12 | k);
                    made.push_back(o);
                }
                {
                    std::lock_guard<std::mutex> hold(handedLock);
                    handed[size_t((t + 1) % kThreads)].swap(made);
                }
                barrier(2 * round);
                std::vector<uint32_t*> mine;
                {
                    std::lock_guard<std::mutex> hold(handedLock);
                    mine.swap(handed[size_t(t)]);
                }
                const uint32_t from = uint32_t((t + kThreads - 1) % kThreads);
                for (uint32_t* o : mine) {
                    for (int k = 0; k < 10; ++k)
                        if (o[k] != (from << 24 | uint32_t(round) << 12 | uint32_t(k))) ++failures;
                    BlockPool::free(o);
                }
                barrier(2 * round + 1);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool.chunkCount(), 0u);
    EXPECT_EQ(pool.firstFreeChunk(), nullptr);
}

// Counts the chunks taken from the heap.
std::atomic<int> chunksAllocated{0};
void* countChunks(size_t size) {
    if (size == BlockPool::chunkBytes) chunksAllocated.fetch_add(1);
    return std::malloc(size);
}

// A thread that expands and frees the same amount again and again keeps the slots it freed for
// the next expansion instead of taking new chunks from the heap; after a far larger expansion it
// keeps a bounded number of chunks; it gives them all back when it ends.
TEST(BlockPoolThreads, RepeatedExpansionsReuseTheirChunksUntilTheirThreadEnds) {
    BlockPool pool(40, 1);
    pool.useThreadCaches();
    const int capacity = pool.getCapacity();
    RawAllocationHook previous = setRawAllocationHook(countChunks);
    std::vector<int> chunksPerExpansion;
    size_t chunksAfterLarge = 0;
    std::thread worker([&] {
        auto expandAndFree = [&](int count) {
            std::vector<void*> objects;
            for (int i = 0; i < count; ++i) objects.push_back(pool.alloc());
            for (void* o : objects) BlockPool::free(o);
        };
        for (int expansion = 0; expansion < 6; ++expansion) {
            chunksAllocated = 0;
            expandAndFree(3 * capacity + 5);
            chunksPerExpansion.push_back(chunksAllocated.load());
        }
        expandAndFree(20 * capacity);
        chunksAfterLarge = pool.chunkCount();
    });
    worker.join();
    setRawAllocationHook(previous);
    EXPECT_EQ(chunksPerExpansion[0], 4);
    for (size_t e = 1; e < chunksPerExpansion.size(); ++e) EXPECT_EQ(chunksPerExpansion[e], 0) << "expansion " << e;
    // Freed slots of the last eight chunks it freed into, the chunk it carved from last among
    // them.
    EXPECT_LE(chunksAfterLarge, 8u);
    EXPECT_EQ(pool.chunkCount(), 0u);
    EXPECT_EQ(pool.firstFreeChunk(), nullptr);
}

// A chunk that cannot be had while threads keep slots: the heap report is thrown, nothing is
// linked, the lock is left (another thread takes slots next) and the thread's slots come back.
TEST(BlockPoolThreads, FailedChunkWhileThreadsKeepSlotsLinksNothing) {
    BlockPool pool(32000, 1);  // two slots per chunk
    pool.useThreadCaches();
    std::thread worker([&] {
        void* a = pool.alloc();
        void* b = pool.alloc();
        const size_t chunks = pool.chunkCount();
        const std::string text = pooltest::reportOfAllocWithoutChunks(pool);
        EXPECT_EQ(text.rfind("Memory allocation failure; 65536 bytes requested;", 0), 0u) << text;
        EXPECT_EQ(pool.chunkCount(), chunks);
        EXPECT_EQ(pool.firstFreeChunk(), nullptr);
        std::thread other([&] { BlockPool::free(pool.alloc()); });
        other.join();
        EXPECT_EQ(pool.chunkCount(), chunks);
        void* c = pool.alloc();
        EXPECT_EQ(pool.chunkCount(), chunks + 1);
        for (void* o : {a, b, c}) BlockPool::free(o);
    });
    worker.join();
    EXPECT_EQ(pool.chunkCount(), 0u);
}

// Once threads cache slots: a thread reuses what it freed last first; a thread that ends gives
// its cached slots back, so the pool's chunks go when every object is freed.
TEST(BlockPoolThreads, CachedSlotsComeBackLastFreedFirstAndWhenTheirThreadEnds) {
    BlockPool pool(48, 1);
    pool.useThreadCaches();
    std::thread worker([&pool] {
        void* o[5];
        for (void*& p : o) p = pool.alloc();
        for (int i = 1; i < 5; ++i) EXPECT_EQ(BlockPool::slotIndexOf(o[i]), BlockPool::slotIndexOf(o[0]) + i);
        BlockPool::free(o[1]);
        BlockPool::free(o[3]);
        EXPECT_EQ(pool.alloc(), o[3]);
        EXPECT_EQ(pool.alloc(), o[1]);
        for (void* p : o) BlockPool::free(p);
        EXPECT_EQ(pool.chunkCount(), 1u);  // the slots wait in this thread's cache
    });
    worker.join();
    EXPECT_EQ(pool.chunkCount(), 0u);
    EXPECT_EQ(pool.firstFreeChunk(), nullptr);
}

// A thread that freed one object in each of 3,000 chunks and idles, once every other object is
// gone, holds no more of the pool than the 768 KiB the header allows one thread (eight chunks'
// freed slots and four claims), for small objects and for big ones alike; nothing once it ends.
TEST(BlockPoolThreads, AThreadIdleAfterFreeingAcrossManyChunksHoldsItsBoundAtMost) {
    constexpr size_t kThreadBound = 768 * 1024;
    for (size_t objectSize : {40u, 32000u}) {
        BlockPool pool(objectSize, 1);
        const size_t held = pooltest::chunksHeldByIdleThreads(pool, 3000, 1);
        EXPECT_LE(held * BlockPool::chunkBytes, kThreadBound) << objectSize << "-byte objects, " << held << " chunks";
        EXPECT_EQ(pool.chunkCount(), 0u);
        EXPECT_EQ(pool.firstFreeChunk(), nullptr);
    }
}

// freeAll drops the chunks under every thread's cache: the slots cached before are never
// handed out again, and a cache whose pool is gone gives nothing back when its thread ends.
TEST(BlockPoolThreads, CachesForgetSlotsOfDroppedChunksAndOfDestroyedPools) {
    auto pool = std::make_unique<BlockPool>(48, 1);
    pool->useThreadCaches();
    std::atomic<int> step{0};
    std::thread worker([&] {
        std::vector<void*> objects;
        for (int i = 0; i < 10; ++i) objects.push_back(pool->alloc());
        for (void* o : objects) BlockPool::free(o);
        pool->freeAll();
        EXPECT_EQ(pool->chunkCount(), 0u);
        std::vector<void*> fresh;
        for (int i = 0; i < pool->getCapacity(); ++i) fresh.push_back(pool->alloc());
        std::vector<BlockPoolChunk*> chunks;
        for (BlockPoolChunk* c = pool->firstChunk(); c; c = c->next) chunks.push_back(c);
        for (void* o : fresh)
            EXPECT_NE(std::find(chunks.begin(), chunks.end(), BlockPool::chunkOf(o)), chunks.end());
        std::sort(fresh.begin(), fresh.end());
        EXPECT_EQ(std::unique(fresh.begin(), fresh.end()), fresh.end());
        for (void* o : fresh) BlockPool::free(o);  // into this thread's cache
        step = 1;
        while (step != 2) std::this_thread::yield();
    });
    while (step != 1) std::this_thread::yield();
    pool.reset();
    step = 2;
    worker.join();  // its cache's pool is gone: nothing is touched
}

}  // namespace
