// The region generators: the order each one hands out, the grid layout and the hand-out state.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "settings/regions/PList.h"
#include "settings/regions/RegionGenerators.h"

namespace {

using namespace QUtils;
using Cells = std::vector<std::pair<int, int>>;  // (column, row)

std::unique_ptr<RegsGen> makeGenerator(int type) {
    switch (type) {
        case 0: return std::make_unique<TBRegsGen>();
        case 1: return std::make_unique<LRRegsGen>();
        case 2: return std::make_unique<TBCheckerRegsGen>();
        case 3: return std::make_unique<SpiralRegsGen>();
        case 4: return std::make_unique<TriangleRegsGen>();
        default: return std::make_unique<HilbertRegsGen>();
    }
}

// The cells of the arranged regions in array order, for cells of `cell` pixels.
Cells arrangedCells(RegsGen& g, int columns, int rows, int cell = 16) {
    EXPECT_EQ(g.init(0, 0, columns * cell, rows * cell, cell, cell, 0), 0);
    EXPECT_EQ(g.arrange(), 0);
    Cells cells;
    for (int i = 0; RenderRegion* r = g.getRegion(i); i++) cells.emplace_back(r->left / cell, r->top / cell);
    return cells;
}

TEST(RegionGenerators, OrdersOfSmallGrids) {
    struct Case {
        int type, columns, rows;
        Cells order;
    };
    const Case cases[] = {
        {0, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {1, 3, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {2, 4, 4, {{0, 0}, {2, 0}, {1, 1}, {3, 1}, {0, 2}, {2, 2}, {1, 3}, {3, 3},
                   {1, 0}, {3, 0}, {0, 1}, {2, 1}, {1, 2}, {3, 2}, {0, 3}, {2, 3}}},
        {3, 4, 4, {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1},
                   {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}}},
        {4, 4, 4, {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}, {1, 3}, {0, 3},
                   {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {2, 1}, {1, 0}}},
        {5, 4, 4, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1},
                   {2, 2}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {0, 2}, {0, 3}}},
        {4, 2, 2, {{0, 0}, {1, 1}, {0, 1}, {1, 0}}},
        {5, 2, 2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {3, 2, 2, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {2, 5, 3, {{0, 0}, {2, 0}, {4, 0}, {1, 1}, {3, 1}, {0, 2}, {2, 2}, {4, 2},
                   {1, 0}, {3, 0}, {0, 1}, {2, 1}, {4, 1}, {1, 2}, {3, 2}}},
        {3, 5, 3, {{2, 1}, {2, 2}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1},
                   {1, 2}, {4, 2}, {4, 1}, {4, 0}, {0, 0}, {0, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        auto g = makeGenerator(c.type);
        EXPECT_EQ(arrangedCells(*g, c.columns, c.rows), c.order) << "type " << c.type << " " << c.columns << "x" << c.rows;
    }
    for (int type = 0; type < 6; type++) {
        auto g = makeGenerator(type);
        EXPECT_EQ(arrangedCells(*g, 1, 1), (Cells{{0, 0}})) << "type " << type;
    }
}

// The cell of curve index d on a square of side s, by the index formula.
std::pair<int, int> hilbertCell(int s, int d) {
    int x = 0, y = 0, t = d;
    for (int step = 1; step < s; step *= 2) {
        const int rx = 1 & (t / 2), ry = 1 & (t ^ rx);
        if (ry == 0) {
            if (rx == 1) {
                x = step - 1 - x;
                y = step - 1 - y;
            }
            std::swap(x, y);
        }
        x += step * rx;
        y += step * ry;
        t /= 4;
    }
    return {x, y};
}

TEST(RegionGenerators, HilbertWalkFollowsTheIndexFormulaOnEveryGridUpTo64) {
    std::vector<Cells> curves(8);  // curves[k]: the whole curve of side 2^(k+1)
    for (int k = 0; k < 7; k++)
        for (int s = 2 << k, d = 0; d < s * s; d++) curves[k].push_back(hilbertCell(s, d));
    for (int columns = 1; columns <= 64; columns++) {
        for (int rows = 1; rows <= 64; rows++) {
            int k = 0;
            while ((1 << k) < columns || (1 << k) < rows) k++;
            Cells expected;
            for (auto [x, y] : curves[k])
                if (x < columns && y < rows) expected.emplace_back(x, y);
            HilbertRegsGen g;
            ASSERT_EQ(arrangedCells(g, columns, rows, 1), expected) << columns << "x" << rows;
        }
    }
}

TEST(RegionGenerators, GridLayoutInBothModes) {
    TBRegsGen g;
    // Cells of 32 pixels on 100 x 50 at (10, 20): 4 x 2, the last column and row take what is left.
    ASSERT_EQ(g.init(10, 20, 100, 50, 32, 32, 0), 0);
    g.arrange();
    ASSERT_NE(g.getRegion(7), nullptr);
    EXPECT_EQ(g.getRegion(8), nullptr);
    const RenderRegion* first = g.getRegion(0);
    EXPECT_EQ((std::vector<int>{first->left, first->top, first->right, first->bottom, first->width, first->height}),
              (std::vector<int>{10, 20, 42, 52, 32, 32}));
    const RenderRegion* last = g.getRegion(7);
    EXPECT_EQ((std::vector<int>{last->left, last->top, last->right, last->bottom, last->width, last->height}),
              (std::vector<int>{106, 52, 110, 70, 4, 18}));
    EXPECT_EQ(g.getRegion(-1), nullptr);

    // Three columns and two rows of 100 x 50: cells of 33 x 25, the last column 34 wide.
    ASSERT_EQ(g.init(0, 0, 100, 50, 3, 2, 1), 0);
    g.arrange();
    EXPECT_NE(g.getRegion(5), nullptr);
    EXPECT_EQ(g.getRegion(6), nullptr);
    EXPECT_EQ(g.getRegion(0)->width, 33);
    EXPECT_EQ(g.getRegion(0)->height, 25);
    EXPECT_EQ(g.getRegion(2)->left, 66);
    EXPECT_EQ(g.getRegion(2)->width, 34);
    EXPECT_EQ(g.getRegion(5)->bottom, 50);
}

TEST(RegionGenerators, InvalidLayoutsLeaveNoRegions) {
    struct Case {
        int width, height, a, b, mode;
    };
    // Empty rectangles, an unknown mode, cells or counts below one, and 10^10 one-pixel cells.
    const Case cases[] = {{0, 50, 8, 8, 0},  {50, 0, 8, 8, 1},  {50, 50, 8, 8, 2},     {50, 50, 0, 8, 0},
                          {50, 50, 8, -1, 0}, {50, 50, 0, 2, 1}, {50, 50, 3, 0, 1},     {100000, 100000, 1, 1, 0},
                          {100000, 100000, 100000, 100000, 1}};
    for (const Case& c : cases) {
        TBRegsGen g;
        ASSERT_EQ(g.init(0, 0, 16, 16, 8, 8, 0), 0);  // an earlier grid is freed
        g.arrange();
        g.reset(0);
        EXPECT_EQ(g.init(0, 0, c.width, c.height, c.a, c.b, c.mode), -1) << c.width << " " << c.a << " " << c.mode;
        EXPECT_EQ(g.getRegion(0), nullptr);
        EXPECT_EQ(g.freeRegions(), -1);
        int index = 42;
        EXPECT_EQ(g.next(index), nullptr);
        EXPECT_EQ(g.nextNearest(index), nullptr);
        EXPECT_EQ(g.findByKey(0, index, -1), nullptr);
        EXPECT_EQ(index, 42);
    }
}

TEST(RegionGenerators, HilbertRefusesASquareAnIntCannotCount) {
    // 40000 x 1 regions fit an int, the curve's square of 65536² cells does not.
    HilbertRegsGen g;
    ASSERT_EQ(g.init(0, 0, 40000, 1, 1, 1, 0), 0);
    EXPECT_EQ(g.arrange(), -1);
    EXPECT_EQ(g.getRegion(0), nullptr);
}

std::vector<int> handOut(RegsGen& g, bool nearest = false) {
    std::vector<int> indices;
    int index = 0;
    while (nearest ? g.nextNearest(index) : g.next(index)) indices.push_back(index);
    indices.push_back(index);  // the -1 of the exhausted pass
    return indices;
}

TEST(RegionGenerators, RectanglesAtTheEndsOfTheIntRange) {
    // Corners far from the origin: every region is formed exactly and handed out by distance
    // from (0, 0), however far away it lies.
    const std::pair<int, int> corners[] = {{100000, 100000}, {INT_MAX - 10, INT_MAX - 10}, {INT_MIN, INT_MIN}};
    for (auto [left, top] : corners) {
        for (int type = 0; type < 6; type++) {
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << left << ", " << top);
            auto g = makeGenerator(type);
            // 10 x 10 pixels in cells of 4: three columns and rows, the last ones 2 pixels wide.
            ASSERT_EQ(g->init(left, top, 10, 10, 4, 4, 0), 0);
            ASSERT_EQ(g->arrange(), 0);
            std::vector<std::vector<int64_t>> rects;
            for (int i = 0; RenderRegion* r = g->getRegion(i); i++)
                rects.push_back({int64_t(r->left) - left, int64_t(r->top) - top, int64_t(r->right) - left,
                                 int64_t(r->bottom) - top, r->width, r->height});
            std::sort(rects.begin(), rects.end());
            std::vector<std::vector<int64_t>> expected;
            for (int64_t x : {0, 4, 8})
                for (int64_t y : {0, 4, 8}) {
                    const int64_t w = x == 8 ? 2 : 4, h = y == 8 ? 2 : 4;
                    expected.push_back({x, y, x + w, y + h, w, h});
                }
            EXPECT_EQ(rects, expected);
            g->reset(0);
            std::vector<int> taken = handOut(*g, true);
            ASSERT_EQ(taken.size(), 10u);
            EXPECT_EQ(taken.back(), -1);
            taken.pop_back();
            std::sort(taken.begin(), taken.end());
            EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        }
    }
    // A right or bottom edge past the last int has no region record: the layout is refused.
    TBRegsGen g;
    EXPECT_EQ(g.init(INT_MAX - 10, 0, 64, 16, 16, 16, 0), -1);
    EXPECT_EQ(g.init(0, INT_MAX - 10, 16, 64, 16, 16, 0), -1);
    EXPECT_EQ(g.getRegion(0), nullptr);
    EXPECT_EQ(g.init(INT_MAX - 64, INT_MAX - 16, 64, 16, 16, 16, 0), 0);
}

TEST(RegionGenerators, HandOutState) {
    TBRegsGen g;
    int index = 7;
    EXPECT_EQ(g.getCurrent(), -1);
    g.init(0, 0, 48, 16, 16, 16, 0);
    g.arrange();
    EXPECT_EQ(g.next(index), nullptr) << "nothing before the first reset";
    EXPECT_EQ(index, -1);

    g.reset(0);
    EXPECT_EQ(handOut(g), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(g.getCurrent(), 2);
    g.reset(1);
    EXPECT_EQ(g.getCurrent(), 2);
    EXPECT_EQ(handOut(g), (std::vector<int>{2, 1, 0, -1}));

    // A second layout starts at 0 without a reset, keeping the direction (downwards here).
    g.init(0, 0, 48, 16, 16, 16, 0);
    g.arrange();
    EXPECT_EQ(g.getCurrent(), 0);
    EXPECT_EQ(handOut(g), (std::vector<int>{0, -1}));
    g.reset(0);
    g.getRegion(1)->taken = 1;  // handed out by nextNearest, say
    EXPECT_EQ(handOut(g), (std::vector<int>{0, 2, -1}));
}

TEST(RegionGenerators, NearestRegionMeasuresFromTheReferencePoint) {
    TBRegsGen g;
    // 3 x 2 cells of 10 at (0, 100): without a callback the distance is to (0, 0), not to the
    // rectangle's corner (from there 1 and 3 would tie and 3 come second).
    g.init(0, 100, 30, 20, 10, 10, 0);
    g.arrange();
    g.reset(0);
    EXPECT_EQ(handOut(g, true), (std::vector<int>{0, 1, 2, 3, 4, 5, -1}));
    EXPECT_EQ(g.getCurrent(), 0) << "nextNearest leaves the current index";

    struct Callback : RegionPointCallback {
        int preferNearest() override { return prefer; }
        void getReferencePoint(int& x, int& y) override {
            x = 20;
            y = 110;
        }
        int prefer = 1;
    } callback;
    g.setPointCallback(&callback);
    g.reset(0);
    // (20, 110) is as far from the centres of 1, 2, 4 and 5: the higher index wins each tie.
    EXPECT_EQ(handOut(g), (std::vector<int>{5, 4, 2, 1, 3, 0, -1}));
    callback.prefer = 0;
    g.reset(1);
    EXPECT_EQ(handOut(g), (std::vector<int>{5, 4, 3, 2, 1, 0, -1}));
}

TEST(RegionGenerators, FindByKeySearchesAfterTheGivenIndex) {
    TBRegsGen g;
    g.init(0, 0, 40, 10, 10, 10, 0);
    g.arrange();
    g.getRegion(1)->key = 9;
    g.getRegion(3)->key = 9;
    int index = 0;
    EXPECT_EQ(g.findByKey(9, index, -1), g.getRegion(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(g.findByKey(9, index, 1), g.getRegion(3));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(g.findByKey(9, index, 3), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(g.findByKey(0, index, -7), g.getRegion(0));
}

TEST(RegionGenerators, NamesAndTypes) {
    const char* names[] = {"Top->Bottom", "Left->Right", "Checker", "Spiral", "Triangulation", "Hilbert curve"};
    for (int type = 0; type < 6; type++) {
        auto g = makeGenerator(type);
        char buffer[20];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(g->getName(buffer, 16), 0);
        EXPECT_STREQ(buffer, names[type]);
        EXPECT_EQ(buffer[15], '\0') << "the rest of the buffer is zeroed";
        EXPECT_EQ(buffer[16], 'x');
        EXPECT_EQ(g->getType(), type);
    }
    HilbertRegsGen hilbert;
    char small[8];
    std::memset(small, 'x', sizeof small);
    hilbert.getName(small, 4);
    EXPECT_EQ(std::string(small, 8), "Hilbxxxx");
}

TEST(RegionGenerators, ListFindsTheLastGeneratorOfAType) {
    PList<RegsGen*> list(5);
    std::vector<RegsGen*> pushed;
    for (int i = 0; i < 7; i++) {  // past the first growth step
        pushed.push_back(makeGenerator(i % 6).release());
        list.push(pushed.back());
    }
    EXPECT_EQ(list.getCount(), 7);
    EXPECT_EQ(std::vector<RegsGen*>(list.getData(), list.getData() + 7), pushed);
    EXPECT_EQ(findRegsGenByType(list, 0), pushed[6]);
    EXPECT_EQ(findRegsGenByType(list, 5), pushed[5]);
    EXPECT_EQ(findRegsGenByType(list, 6), nullptr);
    EXPECT_EQ(findRegsGenByType(list, -1), nullptr);
    list.deleteAll();
    EXPECT_EQ(list.getCount(), 0);
}

}  // namespace
