// TexRock loaded alone. At uvw (0, 0, 0) the gradient noise is exactly 0 (a lattice point),
// so the noise value v is 0.5 there and the colour shows the threshold.
#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

const AColor darkRed(0.235f, 0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);

TEST(TexRock, LibraryAndListing) {
    expectOneTextureLibrary({"TexRock", "Rock texture plugin for Quil", 200712200});
    EXPECT_EQ(descdumpListing("TexRock"), "Parameters for plugin 'TexRock'\n" + commonRowsListing() +
                                              mappedRowsListing(10) +
                                              "  color1_tex: acolor texture\n"
                                              "  color2_tex: acolor texture\n"
                                              "  grain_size: float = 0.01\n"
                                              "  diffusion: float = 1\n"
                                              "  mix_ratio: float = 0.5\n");
}

// With diffusion 10 the soft edge spans every v: t = (0.5 - T) / 10 + 0.5 and the colour is
// white * (1 - t) + darkRed * t, so its green channel is 1 - t.
TEST(TexRock, ThresholdFromMixRatio) {
    struct Case {
        float mixRatio, threshold;
    };
    const Case cases[] = {{0.5f, 0.55f}, {0.2f, 0.29333333f}, {0.85f, 0.82f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mixRatio);
        ProceduralTestScene s("TexRock");
        s.setFloat(s.texture, "mix_ratio", c.mixRatio);
        s.setFloat(s.texture, "diffusion", 10.0f);
        s.begin();
        const float t = (0.5f - c.threshold) / 10.0f + 0.5f;
        expectColor(s.at(0.0f, 0.0f, 0.0f), AColor(1.0f - t + 0.235f * t, 1.0f - t, 1.0f - t, 1.0f), 2e-6f);
        s.host.frameBegin(0.0);  // the remapping acts on each frame's own values
        expectColor(s.at(0.0f, 0.0f, 0.0f), AColor(1.0f - t + 0.235f * t, 1.0f - t, 1.0f - t, 1.0f), 2e-6f);
    }
}

TEST(TexRock, HardEdgeWithoutDiffusion) {
    struct Case {
        float mixRatio;
        AColor expected;
    };
    // v = 0.5: below the threshold 0.55 gives colour 2, at or above 0.2933 colour 1.
    const Case cases[] = {{0.5f, white}, {0.2f, darkRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mixRatio);
        ProceduralTestScene s("TexRock");
        s.setFloat(s.texture, "mix_ratio", c.mixRatio);
        s.setFloat(s.texture, "diffusion", 0.0f);
        s.begin();
        expectColor(s.at(0.0f, 0.0f, 0.0f), c.expected);
    }
}

TEST(TexRock, RangeOfTheInputs) {
    ProceduralTestScene s("TexRock");
    s.begin();
    AColor min, max;
    s.range(min, max);
    expectColor(min, darkRed);
    expectColor(max, white);

    ProceduralTestScene set("TexRock");
    set.setColor(set.texture, "color2_tex", AColor(0.1f, 0.5f, 0.2f, 0.5f));
    set.begin();
    set.range(min, max);
    expectColor(min, AColor(0.1f, 0.0f, 0.0f, 0.5f));
    expectColor(max, AColor(0.235f, 0.5f, 0.2f, 1.0f));
}

}  // namespace
