// TexGrid loaded alone and shaded at chosen (u, v), unfiltered and over a box footprint.
#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

// Checks the grid's listing, its point lookup, its box-filtered lookup and its colour range. Cases
// run in a fresh scene each, with parameters set before begin because the half widths are derived
// there. White and black are the plugin's fallbacks for line and fill, so with nothing connected a
// grey value reads directly as the share of line.
const AColor white(1.0f, 1.0f, 1.0f, 1.0f), black(0.0f, 0.0f, 0.0f, 1.0f);

AColor grey(float x) { return AColor(x, x, x, 1.0f); }

TEST(TexGrid, LibraryAndListing) {
    expectOneTextureLibrary({"TexGrid", "Grid Texture plugin for Quil", 2005051303});
    EXPECT_EQ(descdumpListing("TexGrid"), "Parameters for plugin 'TexGrid'\n" + commonRowsListing() +
                                              mappedRowsListing(0) +
                                              "  line_color: acolor texture\n"
                                              "  fill_color: acolor texture\n"
                                              "  u_width: float = 0.1\n"
                                              "  v_width: float = 0.1\n");
}

TEST(TexGrid, LinesAndCells) {
    struct Case {
        const char* what;
        float uWidth, u, v;
        AColor expected;
    };
    // v_width stays at 0.1, so lines cover fractions below 0.05 and above 0.95: 0.97 is on a line,
    // and -0.02 wraps to 0.98. The half-width case can compare exactly because 0.05f is precisely
    // half of 0.1f.
    const Case cases[] = {
        {"cell interior", 0.1f, 0.5f, 0.5f, black},
        {"on a u line", 0.1f, 0.02f, 0.5f, white},
        {"on a v line", 0.1f, 0.5f, 0.97f, white},
        {"exactly at the half width counts as inside", 0.1f, 0.05f, 0.5f, black},
        {"negative u wraps into the cell", 0.1f, -0.02f, 0.5f, white},
        {"negative u inside", 0.1f, -0.5f, 0.5f, black},
        {"u_width 1 leaves no cell", 1.0f, 0.3f, 0.5f, white},
        {"u_width above 1", 1.5f, 0.5f, 0.5f, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProceduralTestScene s("TexGrid");
        s.setFloat(s.texture, "u_width", c.uWidth);
        s.begin();
        expectColor(s.at(c.u, c.v), c.expected);
    }
}

// The fixture generator's footprint is the box of dPdx and dPdy (identity basis).
TEST(TexGrid, FilteredCoverageOverTheFootprint) {
    struct Case {
        const char* what;
        float du, dv, u, v;
        AColor expected;
    };
    // The 2 x 1 case holds 1.8 * 0.9 = 1.62 of cell in an area of 2, which is 0.81 again, so a
    // grey of 0.19.
    const Case cases[] = {
        // (1 - 0.1) * (1 - 0.1) = 0.81 of a 1 x 1 footprint is cell, wherever it lies.
        {"1 x 1 in a cell", 1.0f, 1.0f, 0.5f, 0.5f, grey(0.19f)},
        {"1 x 1 across lines", 1.0f, 1.0f, 0.03f, 7.25f, grey(0.19f)},
        {"2 x 1", 2.0f, 1.0f, -3.4f, 0.1f, grey(0.19f)},
        // u from 0 to 0.2: 0.05 of line, 0.15 of cell; v all cell.
        {"part of a line", 0.2f, 0.2f, 0.1f, 0.5f, grey(0.25f)},
        {"zero footprint falls back to the point", 0.0f, 0.0f, 0.02f, 0.5f, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProceduralTestScene s("TexGrid");
        s.begin();
        QuilContext rc = s.context();
        // Switches the lookup to the filtered path; without it the footprint set below would have
        // no effect.
        rc.filterTextures = 1;
        rc.shadePointF = Vector(c.u, c.v, 0.0f);
        // One axis per derivative makes the footprint exactly du by dv.
        rc.dPdx = Vector(c.du, 0.0f, 0.0f);
        rc.dPdy = Vector(0.0f, c.dv, 0.0f);
        expectColor(s.at(rc), c.expected);
    }
}

TEST(TexGrid, ColoursAndRange) {
    ProceduralTestScene s("TexGrid");
    // The alphas differ so that the test also shows alpha following the chosen colour.
    s.setColor(s.texture, "line_color", AColor(1.0f, 0.0f, 0.0f, 0.5f));
    s.setColor(s.texture, "fill_color", AColor(0.0f, 0.25f, 1.0f, 1.0f));
    s.begin();
    expectColor(s.at(0.0f, 0.5f), AColor(1.0f, 0.0f, 0.0f, 0.5f));
    expectColor(s.at(0.5f, 0.5f), AColor(0.0f, 0.25f, 1.0f, 1.0f));
    AColor min, max;
    s.range(min, max);
    // Minimum and maximum are taken per channel, so neither has to be one of the two input
    // colours: the maximum takes red from the line and green and blue from the fill.
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 0.5f));
    expectColor(max, AColor(1.0f, 0.25f, 1.0f, 1.0f));

    // A second scene with nothing connected shows that the fallback colours enter the range too.
    ProceduralTestScene defaults("TexGrid");
    defaults.begin();
    defaults.range(min, max);
    expectColor(min, black);
    expectColor(max, white);
}

}  // namespace
