// The GI renderer's random numbers and base-2 sample table against the procedures evaluated by
// GIRandomExpected.py; the table's build raced by many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "gi/engine/GIRandom.h"
#include "gi/engine/GISampleTables.h"

namespace {

using namespace QUtils;

// Two generators get the same seed and are stepped in turn. If they shared state, the second would
// return the following number rather than the same one.
TEST(GIRandom, SeedsDrawTheScriptsFloats) {
    struct Case {
        int seed;
        float draws[4];
    };
    const Case cases[] = {
        {1, {0.867552161f, 0.416382492f, 0.426733166f, 0.710030913f}},
        {124, {0.286071599f, 0.03749137f, 0.838867724f, 0.447646648f}},
        {-7, {0.564864933f, 0.702913761f, 0.0803547651f, 0.550898969f}},
    };
    for (const Case& c : cases) {
        GIRandom first(c.seed), second(c.seed);
        for (float expected : c.draws) {
            const float u = first.draw();
            // Compared exactly, with no tolerance: a change in the last bit of a draw breaks the
            // sequence.
            EXPECT_EQ(u, expected) << "seed " << c.seed;
            EXPECT_EQ(second.draw(), u);
        }
    }
}

TEST(GIRandom, FractionsThatRoundToOneStayBelowIt) {
    // All 48 low bits are set. The bits that count, 18 to 47, then make the fraction 1 - 2^-30,
    // which rounds to 1.0f as the nearest float, so unitFloat has to hold it at the largest float
    // below 1, 1 - 2^-24.
    const uint64_t top = (1ull << 48) - 1;
    EXPECT_LT(GIRandom::unitFloat(top), 1.0f);
    EXPECT_EQ(GIRandom::unitFloat(top), 0x1.fffffep-1f);
    // Bits below 18 and above 47 take no part.
    EXPECT_EQ(GIRandom::unitFloat(1ull << 47), 0.5f);
    EXPECT_EQ(GIRandom::unitFloat((1ull << 18) - 1), 0.0f);
}

TEST(GISampleTables, TableIsTheScriptsPermutation) {
    // Each test that reads the table builds it first, so the tests can run alone or in any order.
    GISampleTables::build();
    ASSERT_TRUE(GISampleTables::isBuilt());
    const uint16_t* t2 = GISampleTables::baseTwo();
    const uint16_t head[] = {8366, 41134, 24750, 57518, 16558, 49326, 174, 32942};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(t2[k], head[k]) << k;
    EXPECT_EQ(t2[65535], 5083);
    // 65536 entries of 16 bits that between them hit all 65536 values can hold no duplicate, so
    // marking the values seen is enough to prove a permutation.
    std::vector<bool> seen(65536, false);
    for (int k = 0; k < 65536; ++k) seen[t2[k]] = true;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
}

TEST(GISampleTables, ValuesFollowTheScriptAndStayBelowOne) {
    GISampleTables::build();
    EXPECT_EQ(GISampleTables::value(1, 5, 797), 0.2051401543430984);
    EXPECT_EQ(GISampleTables::value(1, 5, 798), 0.3967905449680984);
    EXPECT_EQ(GISampleTables::value(7, 123456, 798), 0.8064008164219558);

    // With a = c = 0 the index is b: b = k * 65537 looks up entry k twice.
    const uint16_t* t2 = GISampleTables::baseTwo();
    // Multiplying by 65537 copies k into both 16-bit halves of the index: k = 3 gives 0x00030003.
    // The largest, 65535 * 65537 = 2^32 - 1, still fits in 32 bits.
    const uint32_t zero = uint32_t(std::find(t2, t2 + 65536, 0) - t2);
    const uint32_t last = uint32_t(std::find(t2, t2 + 65536, 65535) - t2);
    EXPECT_EQ(GISampleTables::value(0, zero * 65537u, 0), 0.0);
    // The high half of this index is 0 and looks up t2[0] = 8366, so the result can't be 0.
    EXPECT_GT(GISampleTables::value(0, zero, 0), 0.0);  // only the low lookup gives 0
    EXPECT_EQ(GISampleTables::value(0, last * 65537u, 0), 4294967295.0 / 4294967296.0);
    EXPECT_LT(GISampleTables::value(0, last * 65537u, 0), 1.0);
    // Wrap-around of every term.
    EXPECT_LT(GISampleTables::value(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 1.0);
}

TEST(GISampleTables, BuiltOnceWhileThreadsRace) {
    std::vector<std::thread> threads;
    std::vector<double> seen(16);
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([t, &seen] {
            // Each thread reads straight after its own build call, so build may return only once
            // the table is complete, whichever thread fills it. The results go to separate
            // elements of seen and need no lock.
            GISampleTables::build();
            seen[t] = GISampleTables::value(1, 5, 797);
        });
    for (std::thread& t : threads) t.join();
    for (double v : seen) EXPECT_EQ(v, 0.2051401543430984);
}

}  // namespace
