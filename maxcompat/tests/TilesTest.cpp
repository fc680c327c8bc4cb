// "TexTiles": the frame-begin tables against the generator's formula (python), the layout by
// bond, gaps, holes, roughness and variance, the colour range, the bump at tile edges, and the
// sound handling of degenerate and huge settings.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/texture/PerlinNoise.h"
#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/textures/TileLayout.h"

using namespace QUtils;

namespace {

const AColor mortarColor(0.1f, 0.2f, 0.3f, 1), tileColor(0.9f, 0.8f, 0.7f, 1);

bool isIntParam(const std::string& n) {
    return n == "pattern_type" || n == "holes" || n == "random_seed" || n == "row_modify" || n == "column_modify" ||
           n == "per_row" || n == "per_column";
}

Plugin* tiles(PatternScene& scene, const std::vector<Setting>& settings, bool coloured = true) {
    Plugin* p = scene.mapped("TexTiles");
    if (coloured) {
        scene.connect(p, "color_mortar", scene.colorInput(mortarColor));
        scene.connect(p, "color_tiles", scene.colorInput(tileColor));
    }
    for (const Setting& s : settings) {
        if (isIntParam(s.name))
            scene.setInt(p, s.name, int(s.value));
        else
            scene.setFloat(p, s.name, s.value);
    }
    return p;
}

bool isMortar(PatternScene& scene, Plugin* p, float u, float v) { return scene.colorAt(p, u, v) == mortarColor; }

// Hole keys and row shifts from the generator's formula, evaluated in python (seeded state, one
// unused step, draws r = (s >> 18) 2^-30; a hole when holes > 100 r; first value per key stays).
TEST(TileLayout, TablesFollowTheGenerator) {
    struct Case {
        int seed;
        std::vector<int32_t> holes;
        std::vector<float> shifts;
    } cases[] = {
        {7, {0, 1, 5, 7, 8, 9}, {0.42848506569862366f, 0.9465640187263489f, 0.6962711811065674f, 0.7566525936126709f}},
        {-5, {0, 2, 6, 7, 9, 10, 11, 12},
         {0.18599042296409607f, 0.20809750258922577f, 0.7782347202301025f, 0.9934335947036743f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        TileSettings s;
        s.hCount = 3;  // K = trunc(3 + 0.5) = 3
        s.vCount = 3;  // R = 3
        s.holes = 50;
        s.randomSeed = c.seed;
        s.randomShift = 1;
        TileLayout layout;
        EXPECT_EQ(layout.build(s), 0);
        EXPECT_EQ(layout.keyStride(), 3);
        EXPECT_EQ(layout.rowCount(), 3);
        EXPECT_EQ(layout.holeKeys(), c.holes);
        EXPECT_EQ(layout.rowShifts(), c.shifts);
    }
    TileSettings all;
    all.holes = 100;
    TileLayout layout;
    layout.build(all);
    EXPECT_EQ(layout.holeKeys(), (std::vector<int32_t>{0, 1, 2}));
    TileSettings negative;
    negative.vCount = -2;
    negative.holes = 100;
    layout.build(negative);
    EXPECT_TRUE(layout.holeKeys().empty());
    EXPECT_TRUE(layout.rowShifts().empty());
    negative.vCount = 1;
    negative.hCount = -3;  // K < 0: no holes, the row shifts are still drawn
    layout.build(negative);
    EXPECT_TRUE(layout.holeKeys().empty());
    EXPECT_EQ(layout.rowShifts().size(), 2u);
}

TEST(TexTiles, BondsGapsAndMirroring) {
    PatternScene scene;
    Plugin* plain = tiles(scene, {});
    Plugin* running = tiles(scene, {{"horizontal_count", 4}, {"vertical_count", 4}, {"horizontal_gap", 1},
                                    {"pattern_type", 1}});
    Plugin* stack = tiles(scene, {{"horizontal_count", 4}, {"vertical_count", 4}, {"horizontal_gap", 1},
                                  {"pattern_type", 5}});
    Plugin* english = tiles(scene, {{"horizontal_count", 4}, {"vertical_count", 4}, {"horizontal_gap", 1},
                                    {"pattern_type", 3}});
    Plugin* flemish = tiles(scene, {{"horizontal_count", 4}, {"vertical_count", 4}, {"horizontal_gap", 1},
                                    {"pattern_type", 2}});
    Plugin* noColumns = tiles(scene, {{"horizontal_count", 0}, {"vertical_count", 3}, {"vertical_gap", 2}});
    scene.begin();
    for (int k = 0; k < 25; ++k) {
        const float u = 0.04f * k, v = 0.97f - 0.039f * k;
        EXPECT_EQ(scene.colorAt(plain, u, v), tileColor) << u << ", " << v;
        const float rowMiddle = (float(k % 3) + 0.5f) / 3.0f;  // no band cuts across u
        EXPECT_EQ(scene.colorAt(noColumns, u, rowMiddle), tileColor) << u;
    }
    struct Case {
        Plugin* p;
        float u, v;
        bool mortar;
    } cases[] = {
        // hc = 4.01, bands up to fx 0.0401 and from 0.9599; odd rows shifted half a cell
        {running, 0.005f, 0.1f, true},   {running, 0.1f, 0.1f, false},  {running, 0.245f, 0.1f, true},
        {running, 0.005f, 0.3f, false},  {running, 0.12f, 0.3f, true},  {running, 0.12f, 0.1f, false},
        {running, 0.5f, 0.3f, false},
        // stack bond: odd rows shifted by a whole cell, so aligned
        {stack, 0.005f, 0.3f, true},     {stack, 0.12f, 0.3f, false},
        // English bond: odd rows have twice the cells, bands as wide in u
        {english, 0.0625f, 0.3f, true},  {english, 0.0625f, 0.1f, false}, {english, 0.18f, 0.3f, true},
        {english, 0.18f, 0.1f, false},
        // Flemish bond: twice the cells only where row0 and col0 are both odd
        {flemish, 0.375f, 0.3f, true},   {flemish, 0.125f, 0.3f, false}, {flemish, 0.375f, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        EXPECT_EQ(isMortar(scene, c.p, c.u, c.v), c.mortar);
    }
}

TEST(TexTiles, HolesRepeatPerSeedAndShareTheStrideKey) {
    PatternScene scene;
    // hcount 3 and line shift 0.5: K = 3; odd rows show columns 1 to 3, so column K of row 1
    // (u 0.8, v 0.5) and column 0 of row 2 (u 0.1, v 0.8) share key 6
    auto holed = [&](int seed, int holes) {
        return tiles(scene, {{"horizontal_count", 3}, {"vertical_count", 3}, {"holes", float(holes)},
                             {"random_seed", float(seed)}, {"color_variance", 0.5f}});
    };
    std::vector<Plugin*> seeds;
    for (int seed = 0; seed < 12; ++seed) seeds.push_back(holed(seed, 50));
    Plugin* none = holed(3, 0);
    Plugin* all = holed(3, 100);
    Plugin* mirrored = holed(5, 50);
    scene.begin();
    auto pattern = [&](Plugin* p) {
        std::vector<bool> holes;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) holes.push_back(isMortar(scene, p, (i + 0.5f) / 12, (j + 0.5f) / 12));
        return holes;
    };
    std::vector<std::vector<bool>> first;
    int shared = 0;
    for (size_t s = 0; s < seeds.size(); ++s) {
        first.push_back(pattern(seeds[s]));
        const bool a = isMortar(scene, seeds[s], 0.8f, 0.5f), b = isMortar(scene, seeds[s], 0.1f, 0.8f);
        EXPECT_EQ(a, b) << "seed " << s;
        shared += a ? 1 : 0;
    }
    EXPECT_GT(shared, 0);
    EXPECT_LT(shared, 12);
    EXPECT_NE(first[3], first[4]);
    for (int k = 0; k < 30; ++k) {
        const float u = 0.033f * k, v = 0.9f - 0.03f * k;
        EXPECT_FALSE(isMortar(scene, none, u, v));
        EXPECT_TRUE(isMortar(scene, all, u, v));
        EXPECT_EQ(scene.colorAt(mirrored, -u, v), scene.colorAt(mirrored, u, v));
        expectColorNear(scene.colorAt(mirrored, u + 1.0f, v), scene.colorAt(mirrored, u, v), 1e-6f);
    }
    scene.begin();
    for (size_t s = 0; s < seeds.size(); ++s) EXPECT_EQ(pattern(seeds[s]), first[s]) << "seed " << s;
}

// The per-tile noise at S = (row + 1)(hcount + hgap / 100 + col) + 0.5 + seed on the shared
// tables: both variances use it, r, g, b clamped, alpha not.
TEST(TexTiles, ColourVarianceAndFade) {
    PatternScene scene;
    const std::vector<Setting> grid = {{"horizontal_count", 4}, {"vertical_count", 4}, {"line_shift", -0.5f},
                                       {"random_seed", 2}, {"color_variance", 1}};
    Plugin* white = tiles(scene, grid, false);
    Plugin* faded = tiles(scene, grid, false);
    scene.connect(faded, "color_tiles", scene.colorInput({0.5f, 0.4f, 0.2f, 1}));
    scene.setFloat(faded, "fade_variance", 0.5f);
    scene.begin();
    static const PerlinNoise tables;
    bool alphaAboveOne = false;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const float S = float(row + 1) * (4.0f + float(col)) + 0.5f + 2.0f;
            const float n = float(tables.noise(NoiseParams(), S, 0, 0));
            const float u = (col + 0.5f) / 4, v = (row + 0.5f) / 4;
            SCOPED_TRACE(testing::Message() << row << ", " << col);
            const float w = std::fmin(1.0f, std::fmax(0.0f, 1 + n));
            expectColorNear(scene.colorAt(white, u, v), AColor(w, w, w, 1 + n));
            auto fade = [n](float x) { return std::fmin(1.0f, std::fmax(0.0f, x * (1 + n) * (1 + 0.5f * n))); };
            expectColorNear(scene.colorAt(faded, u, v), AColor(fade(0.5f), fade(0.4f), fade(0.2f), 1 + n));
            alphaAboveOne = alphaAboveOne || n > 0;
        }
    }
    EXPECT_TRUE(alphaAboveOne);
}

// Roughness moves the edges by noise taken at the unroughened point: a rough texture at (u, v)
// shows what a smooth one shows at (u + nu r / 1000, v + nv r / 1000).
TEST(TexTiles, EdgeRoughness) {
    PatternScene scene;
    const std::vector<Setting> grid = {{"horizontal_count", 4}, {"vertical_count", 4}, {"horizontal_gap", 3},
                                       {"vertical_gap", 3}, {"pattern_type", 5}};
    std::vector<Setting> roughSettings = grid;
    roughSettings.push_back({"edge_roughness", 40});
    Plugin* rough = tiles(scene, roughSettings);
    Plugin* smooth = tiles(scene, grid);
    Plugin* noFrequency = tiles(scene, {{"horizontal_count", 0}, {"vertical_count", 3}, {"vertical_gap", 5},
                                        {"edge_roughness", 900}});
    Plugin* noRoughness = tiles(scene, {{"horizontal_count", 0}, {"vertical_count", 3}, {"vertical_gap", 5}});
    scene.begin();
    static const PerlinNoise tables;
    NoiseParams block;
    block.frequency1 = 8;  // 2 min(counts)
    int moved = 0;
    for (int k = 0; k < 400; ++k) {
        const float u = 0.0025f * k, v = 0.9f - 0.0021f * k;
        const float nu = float(tables.noise(block, 10 * u, 10 * v, 0)), nv = float(tables.noise(block, 10 * u, 10 * v, 10));
        const float ru = u + nu * 40 / 1000, rv = v + nv * 40 / 1000;
        if (ru <= 0 || rv <= 0 || ru >= 1 || rv >= 1) continue;
        SCOPED_TRACE(k);
        const bool m = isMortar(scene, rough, u, v);
        EXPECT_EQ(m, isMortar(scene, smooth, ru, rv));
        moved += m != isMortar(scene, smooth, u, v) ? 1 : 0;
        EXPECT_EQ(scene.colorAt(noFrequency, u, v), scene.colorAt(noRoughness, u, v));
    }
    EXPECT_GT(moved, 0);
}

TEST(TexTiles, ColourRangeIsTheUnionWidenedForVariance) {
    PatternScene scene;
    Plugin* ranged = tiles(scene, {}, false);
    scene.connect(ranged, "color_mortar", scene.colorInput(mortarColor, {0.2f, 0.3f, 0.4f, 1}, {0.2f, 0.3f, 0.4f, 1}));
    scene.connect(ranged, "color_tiles", scene.colorInput(tileColor, {0.5f, 0.5f, 0.3f, 0.8f}, {0.7f, 0.6f, 0.5f, 1}));
    Plugin* bare = tiles(scene, {}, false);
    Plugin* varied = tiles(scene, {{"color_variance", 0.5f}}, false);
    Plugin* degenerate = tiles(scene, {{"row_modify", 1}, {"row_change", 0}}, false);
    scene.begin();
    struct Case {
        Plugin* p;
        AColor lo, hi;
    } cases[] = {
        {ranged, {0.2f, 0.3f, 0.3f, 0.8f}, {0.7f, 0.6f, 0.5f, 1}},
        {bare, {0, 0, 0, 1}, {1, 1, 1, 1}},
        {varied, {0, 0, 0, 0.5f}, {1, 1, 1, 1.5f}},  // white times 0.5 to 1.5, clamped in r, g, b
        {degenerate, {0, 0, 0, 0}, {1, 1, 1, 1}},    // cells without pattern are transparent black
    };
    for (const Case& c : cases) {
        AColor lo(-7, -7, -7, -7), hi(7, 7, 7, 7);
        colorOf(c.p)->getTexColorBounds(lo, hi);
        expectColorNear(lo, c.lo);
        expectColorNear(hi, c.hi);
    }
}

TEST(TexTiles, BumpAtTileEdges) {
    PatternScene scene;
    const std::vector<Setting> grid = {{"horizontal_count", 4}, {"vertical_count", 4}, {"horizontal_gap", 1},
                                       {"pattern_type", 5}};
    Plugin* p = tiles(scene, grid, false);
    const Vector bm(5, 6, 7), bt(0.3f, 0.2f, 0.1f);
    scene.connect(p, "color_mortar", scene.colorInput({0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, bm));
    scene.connect(p, "color_tiles", scene.colorInput({1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, bt));
    Plugin* bare = tiles(scene, grid, false);
    Plugin* degenerate = tiles(scene, {{"row_modify", 1}, {"row_change", 0}, {"per_row", 1}}, false);
    scene.connect(degenerate, "color_tiles", scene.colorInput({1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, bt));
    scene.begin();
    auto bump = [&](Plugin* t, float u, float v, float du, float dv) {
        return colorOf(t)->getTexBumpVector(scene.at(u, v, du, dv));
    };
    // tile at u 0.23 (fx 0.922), mortar at u 0.24 (fx 0.962): 0.01 / d.x + Bt.x
    expectVectorNear(bump(p, 0.23f, 0.1f, 0.01f, 0.01f), Vector(1.0f + 0.3f, 0.2f, 0.1f), 1e-3f);
    expectVectorNear(bump(p, 0.1f, 0.1f, 0.01f, 0.01f), bt);   // inside a tile
    expectVectorNear(bump(p, 0.005f, 0.1f, 0.001f, 0.01f), bm);  // inside the mortar
    expectVectorNear(bump(p, 0.23f, 0.1f, 0.0f, 0.0f), bt);    // no footprint: no step
    for (int k = 0; k < 20; ++k) {
        const float u = 0.05f * k, v = 0.03f * k;
        expectVectorNear(bump(bare, u, v, 0.01f, 0.01f), Vector());
        expectVectorNear(bump(degenerate, u, v, 0.01f, 0.01f), Vector());
        EXPECT_EQ(scene.colorAt(degenerate, u, v), AColor(0, 0, 0, 0));
    }
}

// Only cells that the change reaches lose their pattern, and the tables are sized as if the
// change were 1; a period of 0 never hits.
TEST(TexTiles, DegenerateChangesAndZeroPeriods) {
    PatternScene scene;
    Plugin* everyOther = tiles(scene, {{"vertical_count", 4}, {"row_modify", 1}, {"row_change", 0}, {"per_row", 2},
                                       {"holes", 100}});
    Plugin* zeroPeriod = tiles(scene, {{"horizontal_count", 3}, {"vertical_count", 4}, {"horizontal_gap", 2},
                                       {"row_modify", 1}, {"column_modify", 1}, {"row_change", 0.5f},
                                       {"column_change", 0.5f}, {"per_row", 0}, {"per_column", 0}});
    Plugin* unmodified = tiles(scene, {{"horizontal_count", 3}, {"vertical_count", 4}, {"horizontal_gap", 2}});
    scene.begin();
    for (int k = 0; k < 40; ++k) {
        const float u = 0.025f * k, v = 0.99f - 0.024f * k;
        const int row0 = int(v * 4);
        SCOPED_TRACE(k);
        // holes 100 fill every drawn cell (K = trunc(1 / 1 + 0.5) = 1 as if the change were 1)
        EXPECT_EQ(scene.colorAt(everyOther, u, v), row0 % 2 == 1 ? AColor(0, 0, 0, 0) : mortarColor);
        EXPECT_EQ(scene.colorAt(zeroPeriod, u, v), scene.colorAt(unmodified, u, v));
    }
}

// Counts beyond the int range, and far more cells than any frame can store: no undefined
// conversion or overflow (the sanitizer run checks), a bounded table with a warning.
TEST(TexTiles, HugeCountsAndCoordinates) {
    PatternScene scene;
    Plugin* huge = tiles(scene, {{"horizontal_count", 1e9f}, {"vertical_count", 1e9f}, {"holes", 50},
                                 {"horizontal_gap", 1}});
    Plugin* beyond = tiles(scene, {{"horizontal_count", 3e9f}, {"vertical_count", 5}});
    scene.begin();
    int warnings = 0;
    for (const auto& m : scene.host.getLog().getMessages())
        if (m.text == "[TexTiles] 1000000002000000001 tile cells limited to 4194304.\n") ++warnings;
    EXPECT_EQ(warnings, 1);
    for (float u : {0.3f, 0.7f, 1e30f, -1e30f, 3e9f}) {
        SCOPED_TRACE(u);
        const AColor a = scene.colorAt(huge, u, 0.6f), b = scene.colorAt(beyond, u, 0.6f);
        EXPECT_TRUE(a == mortarColor || a == tileColor);
        EXPECT_TRUE(b == mortarColor || b == tileColor);
        EXPECT_TRUE(std::isfinite(colorOf(huge)->getTexBumpVector(scene.at(u, 0.6f, 0.01f, 0.01f)).x));
    }
}

TEST(TileLayout, SaturatingConversion) {
    struct Case {
        float x;
        int32_t expected;
    } cases[] = {{2.7f, 2}, {-2.7f, -2}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}, {2147483648.0f, INT32_MAX},
                 {-2147483648.0f, INT32_MIN}, {NAN, 0}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(truncToInt(c.x), c.expected) << c.x;
}

}  // namespace
