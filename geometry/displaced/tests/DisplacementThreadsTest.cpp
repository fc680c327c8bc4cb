// Displacement work spread over several threads (run under the thread sanitizer as well).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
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

}  // namespace
