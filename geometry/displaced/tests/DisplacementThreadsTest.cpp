// Displacement work spread over several threads (run under the thread sanitizer as well).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MapFixtures.h"

using namespace QUtils;
using disptest::MapSpec;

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
        auto map = disptest::buildMap(sampler, MapSpec{1.0f, 0.0f, 41}, &threads, n);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(sampler.counts[size_t(i)].load(), 40) << n << " threads, row " << i;
        float lo, hi;
        map->getRange(lo, hi);
        EXPECT_EQ(lo, -39.0f / 40.0f);
        EXPECT_EQ(hi, 39.0f / 40.0f);
    }
}

}  // namespace
