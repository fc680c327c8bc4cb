// The surface-area split search: its cases worked out by hand.
#include <gtest/gtest.h>

#include <cfloat>

#include "settings/rayserver/SplitSearch.h"
#include "settings/rayserver/StaticTriangleTree.h"

namespace {

using QUtils::FaceBuildList;
using QUtils::SurfaceAreaSplitSearch;
using QUtils::TreeBox;

const TreeBox unitBox{{0, 0, 0}, {1, 1, 1}};

struct Search {
    explicit Search(int mode) : search(tree) {
        tree.maxDepth = 60;
        search.setMode(mode);
    }
    void add(const TreeBox& box) {
        list.push({nullptr, box});
        faces.add(box);
        ++count;
    }
    QUtils::SDTreeSplit at(int level, int splitsAbove = 0, const TreeBox& box = unitBox) {
        return search.search(list, count, box, faces, level, splitsAbove);
    }

    QUtils::StaticTriangleTree tree;
    SurfaceAreaSplitSearch search;
    FaceBuildList list;
    TreeBox faces = TreeBox::empty();
    int count = 0;
};

TEST(SplitSearch, ThresholdFallsWithTheLevel) {
    // Three records filling the node: every plane inside costs 12; the plane just below the
    // faces costs (2 * (1 + 1e-6) + 1) * 3 = 9.000006, normalised 9.000006 / 3 + 0.475 = 3.475002.
    // The limit 3 * 1.1 * (1.1 - 0.4 * level / 60) is 3.63 at level 0, 3.4760 at level 7,
    // 3.4540 at level 8 and 2.31 (0.77 per record) at level 60.
    Search s(1);
    for (int i = 0; i < 3; ++i) s.add(unitBox);
    const struct {
        int level;
        bool split;
    } cases[] = {{0, true}, {7, true}, {8, false}, {60, false}};
    for (const auto& c : cases) {
        const QUtils::SDTreeSplit split = s.at(c.level);
        EXPECT_EQ(split.axis >= 0, c.split) << "level " << c.level;
        if (c.split) {
            // Just outside the faces on x (both sides cost the same but for rounding).
            EXPECT_EQ(split.axis, 0);
            EXPECT_TRUE(split.position == -1e-6f || split.position == 1.000001f) << split.position;
            EXPECT_EQ(split.childLevel, c.level + 1);
        }
    }
}

TEST(SplitSearch, FlatRecordsUseTheNextAxisOrNone) {
    // Records in the plane x = 0.5 of a node as flat (the hint axis at the root is x): the
    // candidates come from the records' sides on y. At y = 0.5 (the sixth record's bottom) the
    // cost is 6 * 0.5 + 5 * 0.5 = 5.5, the cheapest side, and below any plane across x (10
    // records times the node's face: 10.00002).
    Search flat(1);
    for (int i = 0; i < 10; ++i) {
        const float y = 0.1f * static_cast<float>(i);
        flat.add(TreeBox{{0.5f, y, 0.0f}, {0.5f, y + 0.05f, 1.0f}});
    }
    const TreeBox flatNode{{0.5f, 0, 0}, {0.5f, 1, 1}};
    const QUtils::SDTreeSplit split = flat.at(0, 0, flatNode);
    EXPECT_EQ(split.axis, 1);
    EXPECT_EQ(split.position, 0.5f);
    // Records flat on all three axes (points) give no split.
    Search points(1);
    for (int i = 0; i < 5; ++i) points.add(TreeBox{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}});
    EXPECT_LT(points.at(0).axis, 0);
}

TEST(SplitSearch, EqualCountDifferencesInsertNoPositions) {
    // No records: lower - upper is 0 at every sample; the seven samples before the last stay alone.
    Search s(1);
    const TreeBox faces{{0, 0, 0}, {0.7f, 1, 1}};
    const auto positions = s.search.samplePositions(s.list, 0, faces, 0);
    ASSERT_EQ(positions.size(), 7u);
    EXPECT_FLOAT_EQ(positions[0].position, -1e-6f);
    EXPECT_FLOAT_EQ(positions[6].position, 0.6f);
}

TEST(SplitSearch, SampledPositionsStayOrderedAndBounded) {
    for (int mode : {1, 4}) {
        Search s(mode);
        for (int i = 0; i < 200; ++i) {
            const float x = static_cast<float>(i % 37) / 37.0f;
            s.add(TreeBox{{x, 0, 0}, {x + 0.01f, 1, 1}});
        }
        const auto positions = s.search.samplePositions(s.list, s.count, s.faces, 0);
        EXPECT_GE(positions.size(), 7u);
        EXPECT_LE(positions.size(), 8u + 8u * (SurfaceAreaSplitSearch::maxInsertedPerInterval + 1)) << mode;
        for (size_t i = 1; i < positions.size(); ++i) EXPECT_LE(positions[i - 1].position, positions[i].position);
        // Counts of a sample are those of its position (scaled when one side is empty).
        const auto& first = positions.front();
        EXPECT_FLOAT_EQ(first.lower, 0.0f);
        EXPECT_FLOAT_EQ(first.upper, 0.75f * 200.0f);
    }
}

TEST(SplitSearch, CheapestPointOfAQuadraticInterval) {
    // Between x = 0 (lower 0, upper 2) and x = 1 (lower 2, upper 0) in the unit box:
    // cost(t) = (2t + 1) * 2t + (2(1 - t) + 1) * 2(1 - t) = 8t^2 - 8t + 6, lowest at t = 0.5: 4.
    std::vector<SurfaceAreaSplitSearch::Sample> samples = {{0.0f, 0.0f, 2.0f}, {1.0f, 2.0f, 0.0f}};
    float position;
    double cost;
    SurfaceAreaSplitSearch::cheapestAlong(samples, unitBox, 0, position, cost);
    EXPECT_FLOAT_EQ(position, 0.5f);
    EXPECT_DOUBLE_EQ(cost, 4.0);
    // Falling counts open the quadratic downwards: the cheaper end wins.
    samples = {{0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 2.0f}};
    SurfaceAreaSplitSearch::cheapestAlong(samples, unitBox, 0, position, cost);
    EXPECT_DOUBLE_EQ(cost, 2.0);  // x = 0: lower 2 times 1
    EXPECT_FLOAT_EQ(position, 0.0f);
    samples.resize(1);
    SurfaceAreaSplitSearch::cheapestAlong(samples, unitBox, 0, position, cost);
    EXPECT_EQ(cost, FLT_MAX);
}

}  // namespace
