// TexGranite loaded alone. Expected colours at chosen points come from an independent script
// of the cell search and the spot formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

// Checks the plugin's listing, exact colours at fixed points, the filler where spots vanish, the
// share of each grain colour and the behaviour at cell size zero. Each shading test builds a
// scene, sets parameters, calls begin so that the derived values exist, and then samples points.
// The colour here is the plugin's own filler fallback, so tests that leave the filler unconnected
// can compare against it.
const AColor fillerColor(0.588f, 0.294f, 0.196f, 1.0f);

// Pins the name, description, ID, parameter order and defaults, so a change to any of them in the
// plugin has to be repeated here.
TEST(TexGranite, LibraryAndListing) {
    expectOneTextureLibrary({"TexGranite", "Granite texture plugin for Quil", 200712140});
    EXPECT_EQ(descdumpListing("TexGranite"), "Parameters for plugin 'TexGranite'\n" + commonRowsListing() +
                                                 mappedRowsListing(10) +
                                                 "  color1_tex: acolor texture\n"
                                                 "  color2_tex: acolor texture\n"
                                                 "  color3_tex: acolor texture\n"
                                                 "  filler_color_tex: acolor texture\n"
                                                 "  cell_size: float = 0.15\n"
                                                 "  density: float = 1\n"
                                                 "  mix_ratio: float = 0.5\n"
                                                 "  spottyness: float = 0.3\n"
                                                 "  randomness: float = 1\n"
                                                 "  threshold: float = 0.5\n"
                                                 "  creases: bool = true\n");
}

TEST(TexGranite, DefaultsAtPoints) {
    struct Case {
        Vector p;
        AColor expected;
    };
    // The first two colours are the filler darkened by the black color1 fallback: 0.47032824 /
    // 0.588 is about 0.8, so the grain weighs about 0.2, and in the second case about 0.044. The
    // third point shows pure filler.
    const Case cases[] = {
        {Vector(0.01f, 0.02f, 0.03f), AColor(0.47032824f, 0.23516412f, 0.15677607f, 1.0f)},
        {Vector(1.5f, -2.25f, 0.7f), AColor(0.56203479f, 0.28101739f, 0.18734492f, 1.0f)},
        {Vector(0.123f, 0.456f, 0.789f), fillerColor},
    };
    ProceduralTestScene s("TexGranite");
    s.begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.x);
        expectColor(s.at(c.p.x, c.p.y, c.p.z), c.expected, 2e-5f);
    }
}

// Without any spot reaching the point the filler shows, under either threshold formula and
// with creases on or off.
TEST(TexGranite, FillerWhereNoSpotReaches) {
    struct Case {
        float threshold;
        bool creases;
    };
    // 0.5 and 0.3 take the linear branch of level, 0.8 the squared one. A strength of 0 gives
    // level 1 in both, for example (1 - 0.64) / (1 - 0.64), so the grain weights are 0.
    const Case cases[] = {{0.5f, true}, {0.8f, true}, {0.3f, false}, {0.8f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        ProceduralTestScene s("TexGranite");
        s.setFloat(s.texture, "density", 0.0f);  // raised to 1e-9: no spot reaches anything
        s.setFloat(s.texture, "threshold", c.threshold);
        s.setInt(s.texture, "creases", c.creases);
        s.begin();
        expectColor(s.at(0.3f, 0.4f, 0.5f), fillerColor);
        expectColor(s.at(-7.1f, 2.4f, 0.05f), fillerColor);
    }
}

// With creases on only the nearest point's grain colour shows (weight N), over a black filler;
// mix_ratio 0.5 gives three quarters of the points color1, an eighth color3 and an eighth
// color2.
TEST(TexGranite, MixRatioShares) {
    ProceduralTestScene s("TexGranite");
    // Pure red, green and blue make the lit channel tell which grain colour was chosen.
    s.setColor(s.texture, "color1_tex", AColor(1.0f, 0.0f, 0.0f, 1.0f));
    s.setColor(s.texture, "color2_tex", AColor(0.0f, 1.0f, 0.0f, 1.0f));
    s.setColor(s.texture, "color3_tex", AColor(0.0f, 0.0f, 1.0f, 1.0f));
    s.setColor(s.texture, "filler_color_tex", AColor(0.0f, 0.0f, 0.0f, 1.0f));
    s.setFloat(s.texture, "spottyness", 0.0f);
    s.begin();
    int counts[3] = {0, 0, 0}, total = 0;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) {
            // The cells are 0.03 wide by default, so these 3600 samples cross about 34 cells in x,
            // 37 in y and 18 in z, enough points for stable shares.
            const AColor c = s.at(0.0173f * i, 0.0191f * j, 0.011f * ((i * 7 + j * 3) % 50));
            // The filler is black, so a channel above 1e-3 comes from a grain; samples with
            // fainter spots are left out of the total.
            for (int k = 0; k < 3; ++k)
                if (c.color[k] > 1e-3f) {
                    ++counts[k];
                    ++total;
                }
        }
    // Guards the divisions below and makes sure that the shares rest on enough samples.
    ASSERT_GT(total, 1000);
    EXPECT_NEAR(double(counts[0]) / total, 0.75, 0.04);
    // Index 2 is blue, which is color3, and index 1 is green, which is color2.
    EXPECT_NEAR(double(counts[2]) / total, 0.125, 0.03);
    EXPECT_NEAR(double(counts[1]) / total, 0.125, 0.03);
}

TEST(TexGranite, ZeroCellSizeAndRange) {
    ProceduralTestScene s("TexGranite");
    // The size is raised to 1e-9, so 0.25 turns into a cell coordinate of 2.5e8; the result must
    // still be finite.
    s.setFloat(s.texture, "cell_size", 0.0f);
    s.begin();
    const AColor c = s.at(0.25f, 0.5f, 0.75f);
    EXPECT_TRUE(std::isfinite(c.color.r) && std::isfinite(c.color.g) && std::isfinite(c.color.b));
    AColor min, max;
    s.range(min, max);
    // The range is taken per channel over the four fallbacks: color1 supplies the minimum and
    // color3 the maximum.
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    expectColor(max, AColor(0.627f, 0.824f, 0.823f, 1.0f));
}

}  // namespace
