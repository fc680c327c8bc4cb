// Displacement work spread over several threads (run under the thread sanitizer as well).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "MapFixtures.h"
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
// lost or shared.
TEST(BlockPoolThreads, RandomAllocAndFreeLoseNoSlot) {
    BlockPool pool(48, 1);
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
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pool.chunkCount(), 0u);
    EXPECT_EQ(pool.firstFreeChunk(), nullptr);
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
