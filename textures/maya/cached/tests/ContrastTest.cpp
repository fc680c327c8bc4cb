// TexMayaContrast: the S-curve per channel, its alpha, its range through the curve's branches,
// inputs the curve could not take (bias 0 or 1, values outside [0, 1]) and the listing.
#include <cmath>
#include <vector>

#include "textures/maya/nodes/tests/MayaNodeScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace mayatest;

namespace {

void expectNear(const AColor& got, const AColor& want, const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.color[k], want.color[k], 2e-6f) << what << " channel " << k;
    EXPECT_EQ(got.alpha, want.alpha) << what;
}

TEST(TexMayaContrast, DefaultsAndNeutralContrast) {
    NodeScene scene;
    Plugin* curve = scene.node("TexMayaContrast");
    scene.connect(curve, "value", scene.color(AColor(0.75f, 0.25f, 0.5f, 0.3f)));
    Plugin* neutral = scene.node("TexMayaContrast");
    scene.connect(neutral, "value", scene.color(AColor(0.1f, 0.6f, 0.93f, 0.7f)));
    scene.connect(neutral, "contrast", scene.color(grey(1.0f)));
    scene.connect(neutral, "bias", scene.color(grey(0.5f)));
    Plugin* unconnected = scene.node("TexMayaContrast");

    expectNear(scene.colorOf(curve), AColor(0.875f, 0.125f, 0.5f, 0.3f), "defaults");
    expectNear(scene.colorOf(neutral), AColor(0.1f, 0.6f, 0.93f, 0.7f), "contrast 1");
    // Nothing connected: value (0, 0, 0, 1) stays at 0.
    expectNear(scene.colorOf(unconnected), grey(0.0f), "unconnected");
}

TEST(TexMayaContrast, ChannelsTakeTheirOwnBiasAndContrast) {
    NodeScene scene;
    Plugin* curve = scene.node("TexMayaContrast");
    scene.connect(curve, "value", scene.color(AColor(0.8f, 0.2f, 0.5f, 1.0f)));
    scene.connect(curve, "contrast", scene.color(AColor(3.0f, 0.5f, 2.0f, 1.0f)));
    scene.connect(curve, "bias", scene.color(AColor(0.3f, 0.7f, 0.5f, 0.0f)));
    // Upper branch (0.8 above 0.3), lower branch (0.2 below 0.7), the bias itself.
    expectNear(scene.colorOf(curve), AColor(0.9990480f, 0.1760273f, 0.5f, 1.0f), "per channel");
}

// A bias of exactly 0 or 1 divided by zero and values beyond [0, 1] raised a negative base to a
// fractional power: the bias is kept inside (0, 1), the base at 0 or above.
TEST(TexMayaContrast, BiasAtTheEndsAndValuesOutsideTheUnitStayFinite) {
    NodeScene scene;
    struct Case {
        float value, bias, want;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.0f},
        {2.0f, 0.5f, 1.0f}, {-1.0f, 0.5f, 0.0f}, {1.5f, 1.0f, 1.0f}, {-0.5f, 0.0f, 0.0f},
    };
    std::vector<Plugin*> curves;
    for (const Case& c : cases) {
        curves.push_back(scene.node("TexMayaContrast"));
        scene.connect(curves.back(), "value", scene.color(grey(c.value)));
        scene.connect(curves.back(), "bias", scene.color(grey(c.bias)));
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        const Case& c = cases[i];
        const AColor got = scene.colorOf(curves[i]);
        EXPECT_TRUE(std::isfinite(got.color.r)) << c.value << " bias " << c.bias;
        EXPECT_NEAR(got.color.r, c.want, 1e-5f) << c.value << " bias " << c.bias;
    }
}

// A negative contrast would raise 0 to a negative power at the ends: it counts as 0, a flat
// curve at 0.5, in colours and in the range.
TEST(TexMayaContrast, NegativeContrastIsFlat) {
    NodeScene scene;
    Plugin* curve = scene.node("TexMayaContrast");
    scene.connect(curve, "value", scene.color(AColor(1.0f, 0.0f, 0.75f, 1.0f)));
    scene.connect(curve, "contrast", scene.color(grey(-1.0f)));
    expectNear(scene.colorOf(curve), AColor(0.5f, 0.5f, 0.5f, 1.0f), "contrast -1");
    AColor lo, hi;
    scene.colorRange(curve, lo, hi);
    expectNear(lo, AColor(0.5f, 0.5f, 0.5f, 1.0f), "min");
    expectNear(hi, AColor(0.5f, 0.5f, 0.5f, 1.0f), "max");
}

TEST(TexMayaContrast, RangeThroughTheBranches) {
    NodeScene scene;
    Plugin* curve = scene.node("TexMayaContrast");
    // Channel r: vmin below bmax and vmax above bmin; g: vmin above bmax; b: vmax below bmin.
    scene.connect(curve, "value",
                  scene.color(grey(0.5f), AColor(0.25f, 0.7f, 0.1f, 0.2f), AColor(0.75f, 0.9f, 0.3f, 0.9f)));
    scene.connect(curve, "contrast", scene.color(grey(1.5f), AColor(1.0f, 1.0f, 1.0f, 1.0f), AColor(2.0f, 2.0f, 2.0f, 1.0f)));
    scene.connect(curve, "bias", scene.color(grey(0.5f), AColor(0.4f, 0.4f, 0.4f, 1.0f), AColor(0.6f, 0.6f, 0.6f, 1.0f)));
    Plugin* unconnected = scene.node("TexMayaContrast");
    AColor lo, hi;
    scene.colorRange(curve, lo, hi);
    expectNear(lo, AColor(0.0560327f, 0.6065819f, 0.0056701f, 0.2f), "min");
    expectNear(hi, AColor(0.9439673f, 0.9943299f, 0.3934181f, 0.9f), "max");

    AColor dlo, dhi;
    scene.colorRange(unconnected, dlo, dhi);
    expectNear(dlo, grey(0.0f), "unconnected min");
    expectNear(dhi, grey(0.0f), "unconnected max");
}

TEST(TexMayaContrast, Listing) {
    EXPECT_EQ(descdumpListing("TexMayaContrast"),
              "Parameters for plugin 'TexMayaContrast'\n"
              "  value: acolor texture = AColor(0, 0, 0, 1)\n"
              "  contrast: acolor texture = AColor(2, 2, 2, 1)\n"
              "  bias: acolor texture = AColor(0.5, 0.5, 0.5, 1)\n");
}

}  // namespace
