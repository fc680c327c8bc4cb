// The two-colour bases (through fixture subclasses), "TexMix" and "TexMaskMax".
#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;

namespace {

// The cast is unchecked, so the plugin must be one whose interface for this id is a BlendProbe. A
// null interface stays null, which the caller asserts against.
BlendProbe* blendingOf(Plugin* p) { return static_cast<BlendProbe*>(p->getInterface(blendProbeID)); }

// The alphas differ on purpose, so that a blend which ignored alpha would show up in the expected
// colours.
const AColor red(1, 0, 0, 1), blue(0, 0, 1, 0.5f);

// Blend values outside [0, 1] are clamped, and a value as close to 0 as 5e-7 counts as 0. At
// either end the other colour must not be evaluated at all. At 0.25 both are needed, and alpha
// becomes 0.75 * 1 + 0.25 * 0.5 = 0.875.
TEST(BlendingTexture, BlendValueChoosesTheColoursAskingOnlyTheOneUsed) {
    TexMaxScene scene;
    struct Case {
        float t;
        AColor expected;
        int color1Asked, color2Asked;
    } cases[] = {
        {-3.0f, red, 1, 0},
        {0.0000005f, red, 1, 0},
        {7.0f, blue, 0, 1},
        {0.25f, AColor(0.75f, 0, 0.25f, 0.875f), 1, 1},
    };
    Plugin* c1 = scene.colorInput(red);
    Plugin* c2 = scene.colorInput(blue);
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexMaxFixtureBlend");
        scene.setFloat(p, "t", c.t);
        scene.connect(p, "color1", c1);
        scene.connect(p, "color2", c2);
        plugins.push_back(p);
    }
    Plugin* bare = scene.create("TexMaxFixtureBlend");
    scene.setFloat(bare, "t", 0.25f);
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(cases[i].t);
        // All the plugins share the same two inputs, so the counters are cleared before each case
        // to count that evaluation alone.
        probeOf(c1)->resetEvaluations();
        probeOf(c2)->resetEvaluations();
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
        EXPECT_EQ(probeOf(c1)->rawEvaluations(), cases[i].color1Asked);
        EXPECT_EQ(probeOf(c2)->rawEvaluations(), cases[i].color2Asked);
    }
    // Missing colours fall back to opaque black for color1 and opaque white for color2, so the
    // grey equals the blend value.
    expectColorNear(colorOf(bare)->getTexColor(scene.context()), AColor(0.25f, 0.25f, 0.25f, 1));
}

// The range spans both colours whatever the blend value is: per channel the smaller low and the
// larger high, with a missing colour entering as its constant fallback.
TEST(BlendingTexture, RangeJoinsBothColoursWithTheFallbacks) {
    TexMaxScene scene;
    Plugin* bare = scene.create("TexMaxFixtureBlend");
    Plugin* one = scene.create("TexMaxFixtureBlend");
    scene.connect(one, "color2", scene.colorInput({}, {-1, 0.5f, 2, 0.25f}, {0.5f, 3, 2, 0.5f}));
    Plugin* mix3d = scene.create("TexMaxFixtureBlend3d");
    scene.begin();
    AColor lo, hi;
    for (Plugin* p : {bare, mix3d}) {
        colorOf(p)->getTexColorBounds(lo, hi);
        EXPECT_EQ(lo, AColor(0, 0, 0, 1));
        EXPECT_EQ(hi, AColor(1, 1, 1, 1));
    }
    colorOf(one)->getTexColorBounds(lo, hi);
    // The black fallback pulls the lows of green and blue from 0.5 and 2 down to 0, and its alpha
    // of 1 lifts the high alpha from 0.5 to 1.
    EXPECT_EQ(lo, AColor(-1, 0, 0, 0.25f));
    EXPECT_EQ(hi, AColor(0.5f, 3, 2, 1));
}

// The fixture's blend value rises by the given slope along each axis, so the forward difference
// must return that slope: a step of 0.5 in x changes the value by 1, and 1 / 0.5 = 2.
TEST(BlendingTexture, GradientByForwardDifferencesAndBump) {
    TexMaxScene scene;
    // The last two rows bracket the length below which a gradient is dropped from the bump: 5e-7
    // is ignored and 2e-6 is kept. The gradient itself is returned in both.
    struct Case {
        Vector slope, step, gradient, bump;
    } cases[] = {
        // a zero step component leaves its difference undivided (and zero)
        {{2, 3, 4}, {0.5f, 0, 0.25f}, {2, 0, 4}, {2, 0, 4}},
        {{5e-7f, 0, 0}, {1, 1, 1}, {5e-7f, 0, 0}, {0, 0, 0}},  // too short to add to the bump
        {{2e-6f, 0, 0}, {1, 1, 1}, {2e-6f, 0, 0}, {2e-6f, 0, 0}},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexMaxFixtureBlend");
        scene.setVector(p, "slope", c.slope);
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        BlendProbe* b = blendingOf(plugins[i]);
        ASSERT_NE(b, nullptr);
        // The tolerance has to be far below 5e-7, or a dropped gradient and a kept one would both
        // pass.
        expectVectorNear(b->blendGradient(Vector(), cases[i].step), cases[i].gradient, 1e-9f);
        expectVectorNear(b->bumpGradientUVW(scene.context(), Vector(), cases[i].step), cases[i].bump, 1e-9f);
    }
}

TEST(BlendingTexture3d, ClampFlagExtrapolationAndBump) {
    TexMaxScene scene;
    struct Case {
        float t;
        int unclamped;
        AColor expected;
    } cases[] = {
        {0.25f, 0, AColor(0.25f, 0.25f, 0.25f, 1)},
        {1.5f, 1, AColor(1.5f, 1.5f, 1.5f, 1)},
        {1.5f, 0, AColor(1, 1, 1, 1)},
        {-0.5f, 0, AColor(0, 0, 0, 1)},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexMaxFixtureBlend3d");
        scene.setFloat(p, "t", c.t);
        scene.setInt(p, "unclamped", c.unclamped);
        plugins.push_back(p);
    }
    // No bumped colours are connected, so the blend gradient is the only source of the expected
    // bump.
    Plugin* gradientOnly = scene.create("TexMaxFixtureBlend3d");
    scene.setVector(gradientOnly, "gradient", {0, 0, 3});
    Plugin* bumps = scene.create("TexMaxFixtureBlend3d");
    scene.setFloat(bumps, "t", 0.25f);
    scene.connect(bumps, "color1", scene.colorInput(red, red, red, {1, 0, 0}));
    scene.connect(bumps, "color2", scene.colorInput(blue, blue, blue, {0, 1, 0}));
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i)
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
    expectVectorNear(colorOf(gradientOnly)->getTexBumpVector(scene.context()), Vector(0, 0, 3));
    // The inputs' bump vectors are mixed like their colours: 0.75 * (1, 0, 0) + 0.25 * (0, 1, 0).
    expectVectorNear(colorOf(bumps)->getTexBumpVector(scene.context()), Vector(0.75f, 0.25f, 0));
}

TEST(TexMix, MixAmountOrMixMapThroughTheTransitionCurve) {
    TexMaxScene scene;
    struct Case {
        float mapIntensity;  // < 0: no mix map
        float amount;
        int useCurve;
        float lower, upper;
        float t;
    } cases[] = {
        {-1, 0.25f, 0, 0.3f, 0.7f, 0.25f},
        {-1, 1.5f, 0, 0.3f, 0.7f, 1.0f},
        {0.25f, 1.0f, 0, 0.3f, 0.7f, 0.25f},  // the map replaces the amount
        {0.5f, 0, 1, 0.3f, 0.7f, 0.5f},
        {0.3f, 0, 1, 0.3f, 0.7f, 0.0f},
        {0.7f, 0, 1, 0.3f, 0.7f, 1.0f},
        {0.4f, 0, 1, 0.3f, 0.7f, 0.15625f},
        {0.2f, 0, 1, 0.3f, 0.7f, 0.0f},
        {0.5f, 0, 1, 0.5f, 0.5f, 1.0f},  // equal limits: a step at 0.5
        {0.49f, 0, 1, 0.5f, 0.5f, 0.0f},
        {0.6f, 0, 1, 0.5f, 0.4f, 1.0f},  // upper below lower: still a step at the lower
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexMix");
        scene.connect(p, "color1", scene.colorInput(red));
        scene.connect(p, "color2", scene.colorInput(blue));
        const float v = c.mapIntensity;
        // The map is a grey, so its intensity is v itself.
        if (v >= 0) scene.connect(p, "mix_map", scene.colorInput({v, v, v, 1}));
        scene.setFloat(p, "mix_amount", c.amount);
        scene.setInt(p, "use_curve", c.useCurve);
        scene.setFloat(p, "transition_lower", c.lower);
        scene.setFloat(p, "transition_upper", c.upper);
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        const float t = cases[i].t;
        // The expected colour is rebuilt from t, alpha included, so each row needs to list only
        // the blend value.
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), red * (1 - t) + blue * t);
    }
}

// The mask's intensity k is the mean of its colour channels, (0.25 + 0.5 + 0.75) / 3 = 0.5, and it
// scales the base's colour, alpha and bump alike. A missing texture counts as opaque white without
// bump.
TEST(TexMaskMax, BaseTimesMaskIntensity) {
    TexMaxScene scene;
    // The mask's range runs from its smallest low channel, 0.5, to its largest high channel, 1.0.
    // The low alpha of 0 must not count, or the lower end would drop to 0.
    Plugin* mask = scene.colorInput({0.25f, 0.5f, 0.75f, 1}, {0.5f, 0.6f, 0.7f, 0}, {0.2f, 1.0f, 0.3f, 0});
    Plugin* base = scene.colorInput({1, 0.5f, 0, 1}, {-1, 0, 0, 0}, {2, 1, 1, 1}, {2, 4, 6});
    struct Case {
        bool withTexture, withMask;
        int invert;
        AColor expected;
        Vector bump;
    } cases[] = {
        {true, true, 0, {0.5f, 0.25f, 0, 0.5f}, {1, 2, 3}},
        {true, true, 1, {0.5f, 0.25f, 0, 0.5f}, {1, 2, 3}},  // 1 - 0.5 is 0.5 again
        {false, true, 0, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {true, false, 1, {1, 0.5f, 0, 1}, {2, 4, 6}},  // no mask: k = 1, invert has no effect
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexMaskMax");
        if (c.withTexture) scene.connect(p, "texture", base);
        if (c.withMask) scene.connect(p, "mask", mask);
        scene.setInt(p, "invert_mask", c.invert);
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
        expectVectorNear(colorOf(plugins[i])->getTexBumpVector(scene.context()), cases[i].bump);
    }
    // Texture red range [-1, 2] by mask kmin 0.5, kmax 1 gives [-1, 2].
    AColor lo, hi;
    colorOf(plugins[0])->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(-1, 0, 0, 0));
    EXPECT_EQ(hi, AColor(2, 1, 1, 1));
    // Without a mask k is fixed at 1, so the texture's own bounds come back.
    colorOf(plugins[3])->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(-1, 0, 0, 0));
    EXPECT_EQ(hi, AColor(2, 1, 1, 1));
    // White times [0.5, 1] exposes the mask's range on its own, which the first check cannot do
    // because its result equals the unmasked range.
    colorOf(plugins[2])->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(hi, AColor(1, 1, 1, 1));
}

}  // namespace
