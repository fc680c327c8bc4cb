// TexSnow loaded alone and shaded by the y component of the shading normal.
#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

TEST(TexSnow, LibraryAndListing) {
    expectOneTextureLibrary({"TexSnow", "Snow texture plugin for Quil", 200801120});
    // The whole listing is compared as one string, so a changed name, type or order of the
    // parameters fails here.
    EXPECT_EQ(descdumpListing("TexSnow"), "Parameters for plugin 'TexSnow'\n" + commonRowsListing() +
                                              mappedRowsListing(10) +
                                              "  snow_tex: acolor texture\n"
                                              "  surface_tex: acolor texture\n"
                                              "  threshold: float texture\n"
                                              "  depth_decay: float texture\n"
                                              "  thickness: float texture\n");
}

// depth_decay stays unconnected, so its fallback 5 is part of the expected values. For "tilted", x
// = 0.3 * 5 = 1.5 and s is about 0.786, which gives red 0.5 * 0.214 + 0.786 = 0.893.
TEST(TexSnow, CoverByNormal) {
    struct Case {
        const char* what;
        float normalY, threshold, thickness;
        AColor expected;
    };
    // s = (1 - 1 / (2 x sqrt(x) + 1)) * thickness with x = (y - threshold) * 5; surface
    // (0.5, 0, 0) * (1 - s) + white * s.
    const Case cases[] = {
        {"facing up", 1.0f, 0.5f, 1.0f, AColor(0.94385612f, 0.88771230f, 0.88771230f, 1.0f)},
        {"tilted", 0.8f, 0.5f, 1.0f, AColor(0.89303064f, 0.78606123f, 0.78606123f, 1.0f)},
        {"exactly at the threshold", 0.5f, 0.5f, 1.0f, AColor(0.5f, 0.0f, 0.0f, 1.0f)},
        {"below the threshold", -1.0f, 0.5f, 1.0f, AColor(0.5f, 0.0f, 0.0f, 1.0f)},
        {"thickness 2 overshoots", 1.0f, 0.5f, 2.0f, AColor(1.38771224f, 1.77542460f, 1.77542460f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case keeps its connections apart from those of the case before.
        ProceduralTestScene s("TexSnow");
        s.connectFloat("threshold", c.threshold);
        s.connectFloat("thickness", c.thickness);
        s.begin();
        QuilContext rc = s.context();
        // The normal is used as given, without being normalised, so 0.8 reaches the formula
        // unchanged.
        rc.smoothNormal = Vector(0.0f, c.normalY, 0.0f);
        rc.shadePointF = Vector(0.3f, 0.7f, 0.1f);
        expectColor(s.at(rc), c.expected);
    }
}

// With nothing connected, the colour has to equal the "facing up" case above, which pins the
// fallbacks 0.5, 5 and 1 as well as both colours.
TEST(TexSnow, FallbacksRangeAndNoBump) {
    ProceduralTestScene s("TexSnow");
    s.begin();
    QuilContext rc = s.context();
    rc.smoothNormal = Vector(0.0f, 1.0f, 0.0f);
    // The derivatives are not zero, so the zero bump below does not merely come from an empty
    // footprint.
    rc.dPdx = Vector(0.1f, 0.0f, 0.0f);
    rc.dPdy = Vector(0.0f, 0.1f, 0.0f);
    expectColor(s.at(rc), AColor(0.94385612f, 0.88771230f, 0.88771230f, 1.0f));
    EXPECT_EQ(colorOf(s.texture)->getTexBumpVector(rc), Vector(0.0f, 0.0f, 0.0f));
    AColor min, max;
    s.range(min, max);
    // The range is taken per component over the two fallback colours: red runs from 0.5 to 1,
    // green and blue from 0 to 1.
    expectColor(min, AColor(0.5f, 0.0f, 0.0f, 1.0f));
    expectColor(max, AColor(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace
