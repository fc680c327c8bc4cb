#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/RefArray.h"
#include "framework/plugin/ShadeCache.h"
#include "framework/plugin/ThreadTables.h"
#include "framework/tests/FailingAllocation.h"
#include "platform/os/DebugOutput.h"
#include "qutils/QuilRenderer.h"

namespace {

struct Sampler {
    virtual ~Sampler() {}
    float weight = 0.0f;
};
typedef QUtils::PoolElement<Sampler> PooledSampler;

TEST(ObjectPool, GivenBackObjectsAreReusedLastFirst) {
    QUtils::ObjectPoolArray<PooledSampler> pools;
    pools.init(1);
    PooledSampler* a = pools.take(0);
    PooledSampler* b = pools.take(0);
    PooledSampler* c = pools.take(0);
    EXPECT_EQ(pools.pool(0)->objectsInUse(), 3);
    pools.giveBack(0, a);
    pools.giveBack(0, b);
    pools.giveBack(0, c);
    EXPECT_EQ(pools.pool(0)->objectsInUse(), 0);
    PooledSampler* again = pools.take(0);
    EXPECT_EQ(again, c);
    EXPECT_EQ(again->nextFree, nullptr);
    EXPECT_EQ(pools.take(0), b);
    EXPECT_EQ(pools.pool(0)->objectsMade(), 3u);  // nothing new was cut
    EXPECT_EQ(pools.pool(0)->objectsInUse(), 2);
}

TEST(ObjectPool, GrowsByBlocksOfTen) {
    QUtils::ObjectPool<PooledSampler> pool;
    PooledSampler* first = pool.take();
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(pool.take(), first + i);
    PooledSampler* eleventh = pool.take();
    EXPECT_TRUE(eleventh < first || eleventh >= first + 10);
    EXPECT_EQ(pool.objectsMade(), 11u);
}

TEST(ObjectPoolArray, CountSitsBeforeTheFirstPool) {
    QUtils::ObjectPoolArray<PooledSampler> pools;
    for (int n : {1, 3, 8}) {
        pools.init(n);  // a second init frees the pools made before
        ASSERT_EQ(pools.count(), n);
        const int32_t* front = reinterpret_cast<const int32_t*>(pools.data());
        EXPECT_EQ(front[-1], n);
        for (int t = 0; t < n; ++t) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pools.pool(t)) % 64, 0u) << "pools share a cache line";
            EXPECT_NE(pools.take(t), nullptr);
        }
    }
    pools.freeMem();
    EXPECT_EQ(pools.data(), nullptr);
    EXPECT_EQ(pools.count(), 0);
}

TEST(ObjectPoolArray, ThreadOutsideThePoolsGetsNoObject) {
    QUtils::ObjectPoolArray<PooledSampler> pools;
    EXPECT_EQ(pools.take(0), nullptr);  // never initialised
    pools.init(2);
    EXPECT_EQ(pools.take(2), nullptr);
    EXPECT_EQ(pools.take(-1), nullptr);
    EXPECT_EQ(pools.pool(5), nullptr);
    pools.giveBack(7, nullptr);  // ignored
    pools.init(0);
    EXPECT_EQ(pools.take(0), nullptr);
}

TEST(ObjectPoolArray, FailedArrayAllocationLeavesNoPools) {
    QUtils::ObjectPoolArray<PooledSampler> pools;
    pools.init(1);
    typedef QUtils::ObjectPool<PooledSampler> Pool;
    const size_t request = alignof(Pool) + 4 * sizeof(Pool) + 256;
    FailingAllocation failing(request);
    pools.init(4);
    EXPECT_EQ(FailingAllocation::failureCount(), 1);
    EXPECT_EQ(pools.data(), nullptr);
    EXPECT_EQ(pools.count(), 0);
    EXPECT_EQ(pools.take(0), nullptr);
}

struct FakeSequenceData : QUtils::QuilSequenceData {};

// The renderer as a cache sees it: only the number of render threads matters.
class FakeRenderer : public QUtils::QuilRenderer {
public:
    explicit FakeRenderer(int threads) { sequence.threadCount = threads; }
    QUtils::QuilSequenceData* getSequenceData() override { return &sequence; }
    QUtils::QuilFrameData* getFrameData() override { return &frame; }

private:
    FakeSequenceData sequence;
    QUtils::QuilFrameData frame;
};

struct CacheEntry {
    uint32_t stamp;
    float value;
};
typedef QUtils::ShadeCache<CacheEntry> Cache;

TEST(ShadeCache, OneAlignedTablePerRenderThread) {
    FakeRenderer renderer(4);
    Cache cache;
    EXPECT_FALSE(cache.exists());
    cache.build(&renderer);
    ASSERT_EQ(cache.threadCount(), 4);
    for (int t = 0; t < 4; ++t) {
        QUtils::Table<CacheEntry>* table = cache.table(t);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % QUtils::alignedBlockAlignment, 0u);
        EXPECT_EQ(table->count(), 0);
        EXPECT_EQ(table->growthStep(), 30);
    }
    EXPECT_EQ(cache.table(4), nullptr);
    EXPECT_EQ(cache.table(-1), nullptr);
}

// Each render thread writes its entries at every shading point: every thread's entries start a
// block of whole lines, as they grow too, so that no two threads write to one line.
TEST(ShadeCache, EachThreadsEntriesLieOnLinesOfTheirOwn) {
    FakeRenderer renderer(4);
    Cache cache;
    cache.build(&renderer);
    for (int index : {0, 29, 30, 100})
        for (int t = 0; t < 4; ++t) {
            ASSERT_NE(cache.slot(t, index + t), nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(cache.table(t)->data()) % QUtils::alignedBlockAlignment, 0u)
                << "thread " << t << ", entry " << index + t;
        }
}

// Threads write their own tables' entries at every shading call: no entry of one thread may
// share a cache line with another thread's table or entries.
TEST(ThreadTables, EachThreadsTableLiesOnLinesOfItsOwn) {
    struct Record {
        int hit;
        int active;
    };
    QUtils::ThreadTables<Record> tables;
    tables.init(4);
    for (int index : {0, 15, 16, 40})
        for (int t = 0; t < 4; ++t) {
            ASSERT_NE(tables.entry(t, index), nullptr);
            const uintptr_t first = reinterpret_cast<uintptr_t>(tables.find(t, 0));
            EXPECT_EQ(first % QUtils::alignedBlockAlignment, 0u) << "thread " << t << ", entry " << index;
        }
}

// Render threads grow their tables and store in them at once: each finds what it stored.
TEST(ShadeCache, ThreadsGrowAndStoreInTheirOwnTablesAtOnce) {
    const int threads = 8, entries = 200;
    FakeRenderer renderer(threads);
    Cache cache;
    cache.build(&renderer);
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int round = 1; round <= 3; ++round)
                for (int k = 0; k < entries; ++k) {
                    const uint32_t stamp = uint32_t(round * 1000 + k);
                    *cache.slot(t, k) = CacheEntry{stamp, float(t)};
                    const CacheEntry* found = cache.lookup(t, k, stamp);
                    if (!found || found->value != float(t)) ++wrong[size_t(t)];
                }
        });
    for (std::thread& thread : pool) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(threads, 0));
}

// Memory from the raw allocation, scribbled over, so that what a table does not clear shows.
void* scribbledAllocation(size_t size) {
    void* memory = std::malloc(size);
    if (memory) std::memset(memory, 0xAB, size);
    return memory;
}

TEST(ShadeCache, StoreLookupAndFrameClear) {
    FakeRenderer renderer(2);
    Cache cache;
    cache.reset(&renderer);
    const QUtils::RawAllocationHook previous = QUtils::setRawAllocationHook(scribbledAllocation);
    CacheEntry* slot = cache.slot(1, 100);  // an empty table grows to 101 entries
    QUtils::setRawAllocationHook(previous);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(cache.table(1)->count(), 101);
    EXPECT_EQ(cache.table(1)->capacity(), 120);
    for (int k = 0; k < 101; ++k) {  // new entries are cleared whole, not just their stamps
        ASSERT_EQ((*cache.table(1))[k].stamp, 0u);
        ASSERT_EQ((*cache.table(1))[k].value, 0.0f);
    }
    *slot = CacheEntry{7, 2.5f};
    ASSERT_NE(cache.lookup(1, 100, 7), nullptr);
    EXPECT_EQ(cache.lookup(1, 100, 7)->value, 2.5f);
    EXPECT_EQ(cache.lookup(1, 100, 8), nullptr);   // other stamp
    EXPECT_EQ(cache.lookup(1, 101, 7), nullptr);   // beyond the table
    EXPECT_EQ(cache.lookup(0, 100, 7), nullptr);   // other thread
    EXPECT_EQ(cache.lookup(2, 0, 0), nullptr);     // thread outside the cache
    EXPECT_EQ(cache.slot(2, 0), nullptr);
    EXPECT_EQ(cache.slot(0, -1), nullptr);
    cache.clearStamps();
    EXPECT_EQ(cache.lookup(1, 100, 7), nullptr);
    EXPECT_EQ(cache.table(1)->count(), 101);  // frame begin keeps the tables
    cache.reset(&renderer);
    EXPECT_EQ(cache.table(1)->count(), 0);
}

TEST(ShadeCache, ThreadWhoseBlockFailedIsNotCached) {
    FakeRenderer renderer(3);
    Cache cache;
    {
        FailingAllocation failing(Cache::threadBlockSize + 256, 1, 1);  // the second thread's block only
        cache.build(&renderer);
    }
    EXPECT_NE(cache.table(0), nullptr);
    EXPECT_EQ(cache.table(1), nullptr);
    EXPECT_NE(cache.table(2), nullptr);
    EXPECT_EQ(cache.slot(1, 3), nullptr);
    EXPECT_EQ(cache.lookup(1, 3, 0), nullptr);
    cache.clearStamps();
    ASSERT_NE(cache.slot(2, 3), nullptr);
    cache.freeMem();
    EXPECT_FALSE(cache.exists());
}

TEST(ShadeCache, NoRenderThreadsNoTables) {
    FakeRenderer renderer(0);
    Cache cache;
    cache.build(&renderer);
    EXPECT_EQ(cache.threadCount(), 0);
    EXPECT_EQ(cache.slot(0, 0), nullptr);
}

// An owner that records when it frees its array.
class CountingOwner : public QUtils::RefCounter<int> {
public:
    explicit CountingOwner(int* freedFlag) : freed(freedFlag) {}
    void destroy(int* data) override {
        delete[] data;
        *freed = 1;
        delete this;
    }

private:
    int* freed;
};

TEST(RefArray, LastReleaseFreesDataAndOwner) {
    int freed = 0;
    QUtils::RefArray<int> first(new int[4]{1, 2, 3, 4}, new CountingOwner(&freed), 4);
    QUtils::RefArray<int> second;
    second = first;
    EXPECT_EQ(first.owner->refCount, 2);
    first.release();  // count 2 -> 1: data stays
    EXPECT_EQ(first.data, nullptr);
    EXPECT_EQ(first.owner, nullptr);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(second[3], 4);
    first.release();  // a zeroed handle does nothing
    EXPECT_EQ(freed, 0);
    second.release();
    EXPECT_EQ(freed, 1);
}

// g++ follows the inlined releases of three handles of one owner without their count and
// warns of a use after free that cannot happen (the owner is freed by the last release only).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
TEST(RefArray, AssignmentAndCopiesShareTheOwner) {
    int freed = 0;
    {
        QUtils::RefArray<int> handle(new int[1]{9}, new CountingOwner(&freed), 1);
        handle = handle;  // self-assignment keeps the array
        EXPECT_EQ(handle.owner->refCount, 1);
        QUtils::RefArray<int> copy(handle);
        QUtils::RefArray<int> other;
        other = copy;
        EXPECT_EQ(handle.owner->refCount, 3);
        handle = other;  // same owner: released and taken again
        EXPECT_EQ(handle.owner->refCount, 3);
    }
    EXPECT_EQ(freed, 1);  // handles going out of scope let go of their references
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

TEST(RefArray, HandleWithoutOwnerIsZeroed) {
    int local[2] = {5, 6};
    QUtils::RefArray<int> handle(local, nullptr, 2);
    handle.release();
    EXPECT_EQ(handle.data, nullptr);
    EXPECT_EQ(handle.count, 0);
}

}  // namespace
