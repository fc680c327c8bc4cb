// The 2D displacement map: presampling on one and many threads, the periodic grid, the raw
// range, the min/max tree and its range queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MapFixtures.h"
#include "qutils/ProgressCallback.h"

using namespace QUtils;
using disptest::FunctionSampler;
using disptest::MapParams;

namespace {

// Walks every node with its rectangle.
template <class Visit>
void forEachNode(const DisplacementMapNode* node, MapRect rect, Visit visit) {
    if (!node) return;
    visit(*node, rect);
    if (node->leaf) return;
    // Repeats the tree's own split: the middle rounded down, so 23 cells part into 11 and 12. The
    // halves share the border value because x1 and y1 lie one past the last cell.
    MapRect lo = rect, hi = rect;
    if (node->axis == 0)
        lo.x1 = hi.x0 = (rect.x0 + rect.x1) >> 1;
    else
        lo.y1 = hi.y0 = (rect.y0 + rect.y1) >> 1;
    forEachNode(node->left, lo, visit);
    forEachNode(node->right, hi, visit);
}

float wave(float u, float v) { return std::sin(7.0f * u) * std::cos(5.0f * v) + 0.3f * u; }

TEST(DisplacementMap, GridStepsAndPeriodicLastColumn) {
    FunctionSampler sampler([](float u, float v) { return u + 2.0f * v; });
    auto map = disptest::buildMap(sampler, MapParams{2.0f, 0.5f, 256});
    ASSERT_EQ(map->cells, 255);
    // One sample per cell, at its lower corner. The 256th column and row are not sampled but stand
    // for column and row 0 again.
    EXPECT_EQ(sampler.calls, 255 * 255);
    for (int i : {0, 1, 100, 254})
        for (int j : {0, 1, 77, 254}) {
            const float u = float(j) / float(255), v = float(i) / float(255);
            EXPECT_EQ(map->samples[i * 255 + j], 2.0f * (u + 2.0f * v) + 0.5f) << i << " " << j;
        }
    float lo, hi;
    map->getRange(lo, hi);
    // The range is that of the texture before amount and shift. Its top stays below 3, at 2.988,
    // because the last sample is taken at 254 / 255 and not at 1.
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 254.0f / 255.0f + 2.0f * (254.0f / 255.0f));
    // The leaf of cell (254, 10) reads columns 254 and 0 of rows 10 and 11.
    int found = 0;
    forEachNode(map->root, map->rootRect(), [&](const DisplacementMapNode& node, const MapRect& r) {
        // The cell's right corners wrap to column 0, where u is 0 again, so this leaf spans the
        // whole jump of about 1.99 at the seam.
        if (!node.leaf || r.x0 != 254 || r.y0 != 10) return;
        ++found;
        const float h[4] = {map->samples[10 * 255 + 254], map->samples[10 * 255], map->samples[11 * 255 + 254],
                            map->samples[11 * 255]};
        EXPECT_EQ(node.minHeight, *std::min_element(h, h + 4));
        EXPECT_EQ(node.maxHeight, *std::max_element(h, h + 4));
        EXPECT_LT(node.minHeight, map->samples[10 * 255 + 254]);  // column 0 is the lower one
    });
    EXPECT_EQ(found, 1);
    EXPECT_EQ(map->leafCount, 255 * 255);
}

TEST(DisplacementMap, SmallestMapAndConstantAndZeroAmount) {
    FunctionSampler constant([](float, float) { return 0.75f; });
    auto single = disptest::buildMap(constant, MapParams{2.0f, 0.25f, 2});
    ASSERT_EQ(single->cells, 1);
    ASSERT_NE(single->root, nullptr);
    EXPECT_EQ(single->root->leaf, 1);
    EXPECT_EQ(single->root->minHeight, 1.75f);
    EXPECT_EQ(single->root->maxHeight, 1.75f);
    EXPECT_EQ(single->maxDepth, 1);

    auto map = disptest::buildMap(constant, MapParams{3.0f, -1.0f, 33});
    float lo, hi;
    map->getRange(lo, hi);
    EXPECT_EQ(lo, 0.75f);
    EXPECT_EQ(hi, 0.75f);
    int nodes = 0;
    forEachNode(map->root, map->rootRect(), [&](const DisplacementMapNode& node, const MapRect&) {
        ++nodes;
        EXPECT_EQ(node.minHeight, 3.0f * 0.75f - 1.0f);
        EXPECT_EQ(node.maxHeight, 3.0f * 0.75f - 1.0f);
    });
    // A binary tree with one leaf for each of the 1024 cells has 2047 nodes; equal neighbours are
    // not merged, even on a constant map.
    EXPECT_EQ(nodes, 2 * 32 * 32 - 1);

    FunctionSampler varying(wave);
    auto flat = disptest::buildMap(varying, MapParams{0.0f, 0.4f, 17});
    for (int i = 0; i < 16 * 16; ++i) ASSERT_EQ(flat->samples[i], 0.4f);
    flat->getRange(lo, hi);
    EXPECT_LT(lo, hi);  // the raw range is the texture's
}

TEST(DisplacementMap, TreeSplitsRowsOnTiesAndMatchesBruteForce) {
    FunctionSampler sampler(wave);
    auto map = disptest::buildMap(sampler, MapParams{1.5f, 0.1f, 24});
    const int g = map->cells;
    EXPECT_EQ(map->root->axis, 1);  // 23 x 23: rows first
    int checked = 0;
    forEachNode(map->root, map->rootRect(), [&](const DisplacementMapNode& node, const MapRect& r) {
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        if (!node.leaf) {
            EXPECT_EQ(node.axis, h < w ? 0 : 1);
        }
        float lo = 1e20f, hi = -1e20f;
        // The end row and column are included because a cell reads the corners on its far side
        // too, so neighbouring nodes overlap by one line of samples. The modulo brings index 23
        // back to 0.
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x) {
                const float s = map->samples[(y % g) * g + x % g];
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
        EXPECT_EQ(node.minHeight, lo);
        EXPECT_EQ(node.maxHeight, hi);
        ++checked;
    });
    EXPECT_EQ(checked, 2 * g * g - 1);

    // Range under a footprint equals the brute force over the cells it touches.
    const float us[3] = {2.5f, 9.2f, 4.0f}, vs[3] = {1.2f, 3.7f, 8.9f};
    float lo, hi;
    map->rangeUnder(map->root, map->rootRect(), us, vs, lo, hi);
    // The footprint spans x from 2.5 to 9.2 and y from 1.2 to 8.9, that is cells 2 to 9 and 1 to
    // 8, whose corners reach column 10 and row 9.
    float blo = 1e20f, bhi = -1e20f;
    for (int y = 1; y <= 9; ++y)
        for (int x = 2; x <= 10; ++x) {
            blo = std::min(blo, map->samples[y * g + x]);
            bhi = std::max(bhi, map->samples[y * g + x]);
        }
    // The bounds are one-sided: a wider range is accepted, one that leaves out a sample under the
    // footprint is not.
    EXPECT_LE(lo, blo);
    EXPECT_GE(hi, bhi);
    float rlo, rhi;
    // A null node gives an inverted range, which changes nothing when merged with another by min
    // and max.
    map->rangeUnder(nullptr, map->rootRect(), us, vs, rlo, rhi);
    EXPECT_EQ(rlo, 1e20f);
    EXPECT_EQ(rhi, -1e20f);
}

// Records the thread count it was asked for and runs the job on the caller.
class RecordingThreads : public ThreadManager {
public:
    RecordingThreads() : ThreadManager(1) {}
    // Runs the parts one after another on the calling thread, so the sampler's call counter needs
    // no lock. The job gets the address of stop and can see a request before its first sample.
    int runJob(int threadCount, MultiThreaded* job, ProgressCallback*, int) override {
        asked = threadCount;
        int done = 0;
        for (int t = 0; t < threadCount; ++t) job->run(&stop, &done, t, threadCount);
        return stop;
    }
    int asked = -1;
    int stop = 0;
};

TEST(DisplacementMap, ThreadCountZeroMeansProcessorsAndStopLeavesTheShift) {
    FunctionSampler sampler(wave);
    RecordingThreads threads;
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9}, &threads, 0);
    EXPECT_EQ(threads.asked, ThreadManager::getProcessorCount());

    RecordingThreads stopped;
    // Set before the build, so each part finds the request at once and no sample is taken. The
    // heights are then the shift alone, 0.625, with nothing of the amount in them.
    stopped.stop = 1;
    FunctionSampler counted(wave);
    auto partial = disptest::buildMap(counted, MapParams{2.0f, 0.625f, 9}, &stopped, 3);
    EXPECT_EQ(counted.calls, 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(partial->samples[i], 0.625f);
}

TEST(DisplacementMap, ResolutionKeptInRange) {
    ProgressCallback log;
    EXPECT_EQ(DisplacementMap2d::clampResolution(256, &log), 256);
    EXPECT_EQ(DisplacementMap2d::clampResolution(2, &log), 2);
    EXPECT_EQ(DisplacementMap2d::clampResolution(32768, &log), 32768);
    EXPECT_TRUE(log.getMessages().empty());
    EXPECT_EQ(DisplacementMap2d::clampResolution(1, &log), 2);
    // A null log is accepted: the value is still clamped but no message is kept, which is why only
    // two are counted below.
    EXPECT_EQ(DisplacementMap2d::clampResolution(-5, nullptr), 2);
    EXPECT_EQ(DisplacementMap2d::clampResolution(40000, &log), 32768);
    const auto messages = log.getMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Displacement map resolution 1 is out of range; using 2");
    EXPECT_EQ(messages[1].text, "Displacement map resolution 40000 is out of range; using 32768");

    FunctionSampler sampler(wave);
    // A resolution of 0 builds the same single cell as a resolution of 2, with a root node, so
    // callers need not clamp first.
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 0});
    EXPECT_EQ(map->cells, 1);
    EXPECT_NE(map->root, nullptr);
}

}  // namespace
