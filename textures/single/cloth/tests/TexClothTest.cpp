// TexCloth loaded alone and shaded at chosen (u, v). A blue gap colour tells the threads (white
// u threads, black v threads) from the gap.
#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

// With no red or green in the gap, the red of a white thread over it reads k directly, and the
// blue left over a black thread reads 1 - k.
const AColor blue(0.0f, 0.0f, 1.0f, 1.0f);

// The listing is compared as one exact string, so adding, renaming, retyping or reordering a row
// fails here. The 0 given to mappedRowsListing equals the registration word of
// OneTextureLibraries::Cloth, which has no tile, 3D mapping or wrap row.
TEST(TexCloth, LibraryAndListing) {
    expectOneTextureLibrary({"TexCloth", "Cloth Texture plugin for Quil", 200505130});
    EXPECT_EQ(descdumpListing("TexCloth"), "Parameters for plugin 'TexCloth'\n" + commonRowsListing() +
                                               mappedRowsListing(0) +
                                               "  gap_color: acolor texture\n"
                                               "  u_color: acolor texture\n"
                                               "  v_color: acolor texture\n"
                                               "  u_width: float texture\n"
                                               "  v_width: float texture\n"
                                               "  u_wave: float texture\n"
                                               "  v_wave: float texture\n"
                                               "  randomness: float texture\n"
                                               "  width_spread: float texture\n"
                                               "  bright_spread: float texture\n");
}

// Half widths 0.375; a thread colour T at cross distance t and position x shows
// T k + gap (1 - k), k = sqrt(1 - t^2) sin(pi x).
TEST(TexCloth, WeaveCases) {
    struct Case {
        const char* what;
        float u, v;
        AColor expected;
    };
    // Case 1 leaves blue at 0.1997, so k is about 0.8003 under a black thread. Case 2 has red and
    // green equal to its k of 0.3256, while blue stays k + (1 - k) = 1. Case 3 has the same k seen
    // through a black thread: 1 - 0.6744. The negative case must equal case 1, since -0.9 wraps to
    // 0.1.
    const Case cases[] = {
        {"1: v thread first, though within the u thread too", 0.1f, 0.1f, AColor(0.0f, 0.0f, 0.19974077f, 1.0f)},
        {"2: u thread", 0.1f, 0.45f, AColor(0.32558158f, 0.32558158f, 1.0f, 1.0f)},
        {"3: v thread in the upper half", 0.45f, 0.6f, AColor(0.0f, 0.0f, 0.67441845f, 1.0f)},
        {"4: gap", 0.45f, 0.95f, blue},
        {"5: v thread", 0.7f, 0.6f, AColor(0.0f, 0.0f, 0.11731189f, 1.0f)},
        {"6: u thread", 0.7f, 0.3f, AColor(0.84244949f, 0.84244949f, 1.0f, 1.0f)},
        {"7: v thread", 0.95f, 0.2f, AColor(0.0f, 0.0f, 0.63269448f, 1.0f)},
        {"8: gap", 0.95f, 0.45f, blue},
        {"negative coordinates wrap", -0.9f, -0.9f, AColor(0.0f, 0.0f, 0.19974077f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProceduralTestScene s("TexCloth");
        s.setColor(s.texture, "gap_color", blue);
        s.begin();
        expectColor(s.at(c.u, c.v), c.expected, 2e-5f);
    }
}

// Several of these sixteen points, such as (0.1, 0.1) and (0.7, 0.6), lie on a thread in
// WeaveCases, so a thread that ignored its zero width would show there.
TEST(TexCloth, ZeroWidthsLeaveTheGap) {
    ProceduralTestScene s("TexCloth");
    s.setColor(s.texture, "gap_color", blue);
    s.connectFloat("u_width", 0.0f);
    s.connectFloat("v_width", 0.0f);
    s.begin();
    for (float u : {0.1f, 0.45f, 0.7f, 0.95f})
        for (float v : {0.1f, 0.45f, 0.6f, 0.95f}) expectColor(s.at(u, v), blue);
}

// Black supplies the lowest red, green and blue and white the highest, so of the gap colour only
// its alpha of 0.5 shows, in the minimum.
TEST(TexCloth, RangeOfTheThreeColours) {
    ProceduralTestScene s("TexCloth");
    s.setColor(s.texture, "gap_color", AColor(0.5f, 0.2f, 0.9f, 0.5f));
    s.begin();
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 0.5f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace
