// "TexCompMax": the seven operators on colour, range and bump, and an operator out of range.
#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;

namespace {

// Builds one operator node. A null source is left unconnected rather than connected to null, so
// the node's own fallback for a missing input is what gets tested. Every test creates its nodes
// before it calls scene.begin() and evaluates them after.
Plugin* composite(TexMaxScene& scene, int op, Plugin* a, Plugin* b) {
    Plugin* p = scene.create("TexCompMax");
    scene.setInt(p, "operator", op);
    if (a) scene.connect(p, "sourceA", a);
    if (b) scene.connect(p, "sourceB", b);
    return p;
}

TEST(TexCompMax, OperatorsOnColourAndBump) {
    TexMaxScene scene;
    // ia = 0.5, ib = 0.25
    Plugin* a = scene.colorInput({0.6f, 0.4f, 0.5f, 1}, {}, {}, {1, 0, 0});
    // The intensities noted above are the mean of red, green and blue without alpha: (0.3 + 0.2 +
    // 0.25) / 3 = 0.25. With alpha it would be 0.3125, and the expected bumps of operators 3 and 4
    // would no longer hold.
    Plugin* b = scene.colorInput({0.3f, 0.2f, 0.25f, 0.5f}, {}, {}, {0, 2, 0});
    struct Case {
        int op;
        AColor color;
        // Multiply follows the product rule on intensities, Ba ib + Bb ia = (1 * 0.25, 2 * 0.5,
        // 0). Divide gives (0.25, -1, 0) / 0.0625 = (4, -16, 0). Minimum takes b's bump because
        // 0.25 < 0.5, and Maximum takes a's.
        Vector bump;
    } cases[] = {
        {0, {0.9f, 0.6f, 0.75f, 1.5f}, {1, 2, 0}},
        {1, {0.3f, 0.2f, 0.25f, 0.5f}, {1, -2, 0}},
        {2, {0.3f, 0.2f, 0.25f, 0.5f}, {1, -2, 0}},  // ia > ib: Ba - Bb
        {3, {0.18f, 0.08f, 0.125f, 0.5f}, {0.25f, 1, 0}},
        {4, {2, 2, 2, 2}, {4, -16, 0}},  // (Ba ib - Bb ia) / ib^2
        {5, {0.3f, 0.2f, 0.25f, 0.5f}, {0, 2, 0}},
        {6, {0.6f, 0.4f, 0.5f, 1}, {1, 0, 0}},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) plugins.push_back(composite(scene, c.op, a, b));
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(cases[i].op);
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].color);
        expectVectorNear(colorOf(plugins[i])->getTexBumpVector(scene.context()), cases[i].bump);
    }
}

TEST(TexCompMax, EdgeCasesOfTheOperators) {
    TexMaxScene scene;
    std::vector<Plugin*> bare;
    for (int op = 0; op <= 6; ++op) bare.push_back(composite(scene, op, nullptr, nullptr));
    // A zero divisor gives 1 in that channel, so 2 / 0 is 1 here. The same rule makes the
    // unconnected operator 4 white, while the other bare operators give AColor().
    Plugin* divide = composite(scene, 4, scene.colorInput({1, 2, 3, 4}), scene.colorInput({2, 0, 3, 8}));
    Plugin* add = composite(scene, 0, scene.colorInput({0.5f, 0.5f, 0.5f, 1}), scene.colorInput({0.1f, 0.1f, 0.1f, 1}));
    // Equal intensities: Minimum and Maximum take Bb, Difference gives Bb - Ba.
    Plugin* ea = scene.colorInput({0.2f, 0.4f, 0.6f, 1}, {}, {}, {1, 0, 0});
    // Both intensities are 0.4, since (0.2 + 0.4 + 0.6) / 3 equals the grey input, although the
    // channels differ. That puts the choice of bump exactly on the tie.
    Plugin* eb = scene.colorInput({0.4f, 0.4f, 0.4f, 1}, {}, {}, {0, 1, 0});
    Plugin* emin = composite(scene, 5, ea, eb);
    Plugin* emax = composite(scene, 6, ea, eb);
    Plugin* ediff = composite(scene, 2, ea, eb);
    scene.begin();
    for (int op = 0; op <= 6; ++op)
        EXPECT_EQ(colorOf(bare[op])->getTexColor(scene.context()), op == 4 ? AColor(1, 1, 1, 1) : AColor()) << op;
    EXPECT_EQ(colorOf(divide)->getTexColor(scene.context()), AColor(0.5f, 1, 1, 0.5f));
    // Alpha is added like the other channels and not clamped: 1 + 1 = 2.
    EXPECT_EQ(colorOf(add)->getTexColor(scene.context()).alpha, 2.0f);
    EXPECT_EQ(colorOf(emin)->getTexBumpVector(scene.context()), Vector(0, 1, 0));
    EXPECT_EQ(colorOf(emax)->getTexBumpVector(scene.context()), Vector(0, 1, 0));
    EXPECT_EQ(colorOf(ediff)->getTexBumpVector(scene.context()), Vector(-1, 1, 0));
}

TEST(TexCompMax, RangeFromTheFourCorners) {
    TexMaxScene scene;
    Plugin* a = scene.colorInput({}, {0, 1, -1, 0.5f}, {1, 2, 1, 1});
    Plugin* b = scene.colorInput({}, {2, -1, 0.5f, 0}, {3, 1, 2, 1});
    Plugin* sub = composite(scene, 1, a, b);
    // The negative bounds make this need all four corner products. Green is [1, 2] times [-1, 1]:
    // the products -1, 1, -2 and 2 give [-2, 2], while low times low alone would give -1.
    Plugin* mul = composite(scene, 3, a, b);
    Plugin* onlyB = composite(scene, 0, nullptr, b);
    scene.begin();
    struct Case {
        Plugin* plugin;
        AColor lo, hi;
    } cases[] = {
        {sub, {-3, 0, -3, -0.5f}, {-1, 3, 0.5f, 1}},
        {mul, {0, -2, -2, 0}, {3, 2, 2, 1}},
        {onlyB, {2, -1, 0.5f, 0}, {3, 1, 2, 1}},  // sourceA counts as (0, 0, 0, 0) at both ends
    };
    for (const Case& c : cases) {
        AColor lo, hi;
        colorOf(c.plugin)->getTexColorBounds(lo, hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
}

// An operator out of range gives an invalid colour (the common "nouvw_color" answers), a zero
// range and a zero bump vector.
TEST(TexCompMax, OperatorOutOfRange) {
    TexMaxScene scene;
    // The range and bump of the input are non-zero, so zeros in the results can't have been passed
    // through from a source.
    Plugin* a = scene.colorInput({0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1});
    Plugin* seven = composite(scene, 7, a, a);
    Plugin* minusOne = composite(scene, -1, a, a);
    scene.setAColor(minusOne, "nouvw_color", {0.1f, 0.2f, 0.3f, 0.4f});
    scene.begin();
    EXPECT_EQ(colorOf(seven)->getTexColor(scene.context()), AColor(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(colorOf(minusOne)->getTexColor(scene.context()), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    for (Plugin* p : {seven, minusOne}) {
        // The nines are not a possible answer here, so bounds that the call leaves unwritten fail
        // the comparison.
        AColor lo(9, 9, 9, 9), hi(9, 9, 9, 9);
        colorOf(p)->getTexColorBounds(lo, hi);
        EXPECT_EQ(lo, AColor());
        EXPECT_EQ(hi, AColor());
        EXPECT_EQ(colorOf(p)->getTexBumpVector(scene.context()), Vector());
    }
}

}  // namespace
