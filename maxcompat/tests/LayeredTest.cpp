// "TexLayeredMax": the blend codes over two constant layers, the range codes, and the stack's edge
// cases (empty entries, default codes, masks, the alpha texture). Expected values come from the
// blend tables evaluated independently.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

struct Layer {
    AColor color;
    Vector bump;
};

ParamItem pluginList(const std::vector<Plugin*>& plugins) {
    std::vector<ParamItem> items;
    for (Plugin* p : plugins) items.push_back(ParamItem::fromPlugin(p));
    return ParamItem::list(items);
}

Plugin* layered(TexMaxScene& scene, const std::vector<Plugin*>& textures) {
    Plugin* p = scene.create("TexLayeredMax");
    scene.set(p, "textures", pluginList(textures));
    return p;
}

struct CodeCase {
    int code;
    AColor color;
    Vector bump;
};

// Layer 0 (composed with code 0 whatever its code), then layer 1 with the code of the row and the
// weight w1: configuration 1 by opacity 0.8, configuration 2 by a mask of intensity 2 at opacity
// 0.5. The rows give the clamped colour, the unclamped alpha and the bump vector.
const CodeCase overFirst[] = {
        {-1, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {0, {0.632, 0.456, 0.764, 0.892}, {0.436, 0.248, -0.372}},
        {1, {0.416, 0.528, 0.832, 0.7}, {0.268, 0.024, -0.036}},
        {2, {0.76, 0.84, 1.34, 0.7}, {0.5, 0.12, -0.18}},
        {3, {0, 0.36, 0.46, 0.7}, {-0.3, -0.52, 0.78}},
        {4, {0.2, 0.312, 0.532, 0.7}, {0.34, 0.216, -0.324}},
        {5, {0.152, 0.264, 0.576, 0.7}, {0.288, 0.0586666667, -0.088}},
        {6, {0, 0, 0.5, 0.714285714}, {0, 0, 0}},
        {7, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {8, {0.488, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {9, {0.76, 0.72, 0.955, 0.7}, {0.265, 0.0766666667, -0.115}},
        {10, {0.666666667, 0.857142857, 1, 0.7}, {0.1, -0.2, 0.3}},
        {11, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {12, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {13, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {14, {0.28, 0.44, 0.91, 0.7}, {0.1, -0.2, 0.3}},
        {15, {0.2992, 0.504, 0.90486833, 0.7}, {0.1, -0.2, 0.3}},
        {16, {0.52, 0.36, 0.91, 0.7}, {0.1, -0.2, 0.3}},
        {17, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {18, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {19, {0.5, 0.3, 0.35, 0.7}, {-0.4, -0.6, 0.9}},
        {20, {0.62, 0.54, 0.46, 0.7}, {0.1, -0.2, 0.3}},
        {21, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {22, {0.312, 0.744, 1.296, 0.7}, {0.1, -0.2, 0.3}},
        {23, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {24, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
        {25, {0.2, 0.6, 0.9, 0.7}, {0.1, -0.2, 0.3}},
};
const CodeCase overSecond[] = {
        {-1, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {0, {0.41, 0.69, 1.065, 0.94}, {0.25, -0.08, 0.12}},
        {1, {0.555, 0.495, 0.8075, 0.8}, {0.375, 0.16, -0.24}},
        {2, {0.9, 0.9, 1.45, 0.8}, {0.6, 0.2, -0.3}},
        {3, {0.5, 0, 0, 0.8}, {0, 0, 0}},
        {4, {0.2, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {5, {0.14, 0.18, 0.495, 0.8}, {0.335, 0.123333333, -0.185}},
        {6, {0, 0, 0.818181818, 0.625}, {1.00520291, 0.262226847, -0.393340271}},
        {7, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {8, {0.7, 0.6, 0.9, 0.8}, {0.1, -0.2, 0.3}},
        {9, {0.76, 0.72, 0.955, 0.8}, {0.265, 0.0766666667, -0.115}},
        {10, {0.875, 0.75, 1, 0.8}, {0.5, 0.4, -0.6}},
        {11, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {12, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {13, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {14, {0.52, 0.36, 0.91, 0.8}, {0.5, 0.4, -0.6}},
        {15, {0.574, 0.349544512, 0.703295879, 0.8}, {0.5, 0.4, -0.6}},
        {16, {0.28, 0.44, 0.91, 0.8}, {0.5, 0.4, -0.6}},
        {17, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {18, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {19, {0.5, 0.3, 0.35, 0.8}, {-0.4, -0.6, 0.9}},
        {20, {0.62, 0.54, 0.46, 0.8}, {0.5, 0.4, -0.6}},
        {21, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {22, {0.84, 0.48, 1.045, 0.8}, {0.5, 0.4, -0.6}},
        {23, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {24, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
        {25, {0.7, 0.3, 0.55, 0.8}, {0.5, 0.4, -0.6}},
};

TEST(TexLayeredMax, Listing) {
    EXPECT_EQ(descdumpListing("TexLayeredMax"),
              "Parameters for plugin 'TexLayeredMax'\n" + commonRowsListing() +
                  "  textures: plugin, unlimited list\n"
                  "  masks: plugin, unlimited list\n"
                  "  blend_modes: integer, unlimited list, 0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, "
                  "6:Multiply, 7:Difference, 8:Lighten, 9:Darken, 10:Saturate, 11:Desaturate, 12:Illuminate\n"
                  "  opacities: float, unlimited list, The opacity of each texture\n"
                  "  alpha: float texture\n");
}

TEST(TexLayeredMax, BlendCodesOverTwoConstantLayers) {
    TexMaxScene scene;
    const Layer first{{0.2f, 0.6f, 0.9f, 0.7f}, {0.1f, -0.2f, 0.3f}};
    const Layer second{{0.7f, 0.3f, 0.55f, 0.8f}, {0.5f, 0.4f, -0.6f}};
    struct Config {
        const CodeCase* rows;
        Layer bottom, top;
        std::vector<Plugin*> masks;
        float opacity;
    };
    const Config configs[] = {
        {overFirst, first, second, {}, 0.8f},
        {overSecond, second, first, {nullptr, scene.colorInput({2.0f, 2.0f, 2.0f, 1.0f})}, 0.5f},
    };
    std::vector<Plugin*> plugins;
    for (const Config& c : configs) {
        Plugin* bottom = scene.colorInput(c.bottom.color, c.bottom.color, c.bottom.color, c.bottom.bump);
        Plugin* top = scene.colorInput(c.top.color, c.top.color, c.top.color, c.top.bump);
        for (int row = 0; row < 27; ++row) {
            Plugin* p = layered(scene, {bottom, top});
            scene.set(p, "blend_modes", ParamItem::intList({5, c.rows[row].code}));
            scene.set(p, "opacities", ParamItem::floatList({1.0f, c.opacity}));
            if (!c.masks.empty()) scene.set(p, "masks", pluginList(c.masks));
            plugins.push_back(p);
        }
    }
    scene.begin();
    for (int config = 0; config < 2; ++config) {
        for (int row = 0; row < 27; ++row) {
            const CodeCase& expected = configs[config].rows[row];
            SCOPED_TRACE(testing::Message() << "configuration " << config + 1 << ", code " << expected.code);
            Plugin* p = plugins[size_t(config * 27 + row)];
            expectColorNear(colorOf(p)->getTexColor(scene.context()), expected.color);
            expectVectorNear(colorOf(p)->getTexBumpVector(scene.context()), expected.bump);
        }
    }
}

// Layer ranges (0.1, 0.2, 0.3, 0.5)-(0.4, 0.6, 0.9, 0.9) with code 0, then
// (0.2, 0.1, 0, 0.3)-(0.8, 0.5, 0.7, 0.6) with the row's code; codes above 5 and negative ones
// widen the range by the layer's own. Opacities and masks do not enter it.
TEST(TexLayeredMax, RangeCodes) {
    struct Case {
        int code;
        AColor low, high;
    } const cases[] = {
        {0, {0.2, 0.1, 0, 0.3}, {0.8, 0.5, 0.7, 0.6}},
        {1, {0.1, 0.18, 0.12, 0.5}, {1.08, 0.92, 1.33, 0.96}},
        {2, {0.03, 0.06, 0.09, 0.15}, {0.4, 0.6, 0.9, 0.9}},
        {3, {0.04, 0.08, 0.12, 0.2}, {0.4, 0.6, 0.9, 0.9}},
        {4, {0.1, 0.2, 0.3, 0.5}, {0.88, 0.9, 1.32, 0.9}},
        {5, {-0.38, -0.1, -0.12, 0.5}, {0.4, 0.6, 0.9, 0.9}},
        {9, {0.1, 0.1, 0, 0.3}, {0.8, 0.6, 0.9, 0.9}},
        {-1, {0.1, 0.1, 0, 0.3}, {0.8, 0.6, 0.9, 0.9}},
    };
    TexMaxScene scene;
    Plugin* bottom = scene.colorInput({0, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 0.5f}, {0.4f, 0.6f, 0.9f, 0.9f});
    Plugin* top = scene.colorInput({0, 0, 0, 1}, {0.2f, 0.1f, 0.0f, 0.3f}, {0.8f, 0.5f, 0.7f, 0.6f});
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = layered(scene, {bottom, top});
        scene.set(p, "blend_modes", ParamItem::intList({0, c.code}));
        scene.set(p, "opacities", ParamItem::floatList({0.5f, 0.25f}));
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(cases[i].code);
        AColor low, high;
        colorOf(plugins[i])->getTexColorBounds(low, high);
        expectColorNear(low, cases[i].low);
        expectColorNear(high, cases[i].high);
    }
}

// Layers whose ranges are unbounded (+-1e18) stacked by "Over" multiply their ranges: past the
// float range the ends saturate at the largest float instead of becoming infinite.
TEST(TexLayeredMax, StackedUnboundedRangesStayFinite) {
    const float big = std::numeric_limits<float>::max();
    TexMaxScene scene;
    Plugin* wide = scene.colorInput({0, 0, 0, 1}, {-1e18f, -1e18f, -1e18f, -1e18f}, {1e18f, 1e18f, 1e18f, 1e18f});
    Plugin* p = layered(scene, {wide, wide, wide});
    scene.set(p, "blend_modes", ParamItem::intList({0, 1, 1}));
    scene.begin();
    AColor low, high;
    colorOf(p)->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(-big, -big, -big, -big));
    EXPECT_EQ(high, AColor(big, big, big, big));
}

// Layers of colour 1e6 at opacity 1e6: "Over" gives 1e12, then each "Multiply-add" (22) B + B C w
// multiplies by 1e12: 1e24, 1e36, then 1e48, past the float range, where the colour saturates at
// the largest float as the range does (alpha 1 - (1 - 0) (1 - 1e6) = 1e6). A further layer at
// opacity 0 keeps it (in floats its product would be inf x 0), and an alpha texture of 2
// multiplies it within the range again.
TEST(TexLayeredMax, StackedColoursSaturate) {
    const float big = std::numeric_limits<float>::max();
    const struct {
        const char* what;
        std::vector<int> codes;
        std::vector<float> opacities;
        float alphaTexture;
        AColor expected;
    } cases[] = {
        {"four layers", {0, 22, 22, 22}, {1e6f, 1e6f, 1e6f, 1e6f}, 0.0f, AColor(big, big, big, 1e6f)},
        {"a fifth at opacity 0", {0, 22, 22, 22, 22}, {1e6f, 1e6f, 1e6f, 1e6f, 0.0f}, 0.0f, AColor(big, big, big, 1e6f)},
        {"alpha texture 2", {0, 22, 22, 22}, {1e6f, 1e6f, 1e6f, 1e6f}, 2.0f, AColor(big, big, big, 2e6f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TexMaxScene scene;
        Plugin* layer = scene.colorInput({1e6f, 1e6f, 1e6f, 1.0f});
        Plugin* p = layered(scene, std::vector<Plugin*>(c.codes.size(), layer));
        scene.set(p, "blend_modes", ParamItem::intList(c.codes));
        std::vector<ParamItem> opacities;
        for (float o : c.opacities) opacities.push_back(ParamItem::fromFloat(o));
        scene.set(p, "opacities", ParamItem::list(opacities));
        if (c.alphaTexture != 0.0f) scene.connect(p, "alpha", scene.floatInput(c.alphaTexture, c.alphaTexture, c.alphaTexture));
        scene.begin();
        EXPECT_EQ(colorOf(p)->getTexColor(scene.context()), c.expected);
    }
}

TEST(TexLayeredMax, StackEdgeCases) {
    TexMaxScene scene;
    const AColor c0(0.2f, 0.6f, 0.9f, 0.7f), c1(0.7f, 0.3f, 0.55f, 0.8f);
    Plugin* layer0 = scene.colorInput(c0);
    Plugin* layer1 = scene.colorInput(c1);
    Plugin* notColour = scene.floatInput(0.5f, 0.0f, 1.0f);
    Plugin* half = scene.floatInput(0.5f, 0.5f, 0.5f);

    Plugin* none = layered(scene, {});
    Plugin* noneHalved = layered(scene, {});
    scene.connect(noneHalved, "alpha", half);
    Plugin* defaults = layered(scene, {layer0, layer1});
    Plugin* halved = layered(scene, {layer0, layer1});
    scene.connect(halved, "alpha", half);
    // The first layer that has a texture is composed with code 0, whatever its code says.
    Plugin* emptyFirst = layered(scene, {nullptr, notColour, layer1});
    scene.set(emptyFirst, "blend_modes", ParamItem::intList({1, 1, 9}));
    Plugin* allEmpty = layered(scene, {nullptr, notColour});
    Plugin* negative = layered(scene, {scene.colorInput({-0.5f, -0.2f, 0.1f, 0.4f}, {}, {}, {1, 2, 3})});
    // Code 6 divides by the backdrop: 0 in a channel whose backdrop is 0; the alpha is rewritten too.
    Plugin* overZero = layered(scene, {scene.colorInput({0.0f, 0.5f, 0.8f, 0.5f}), layer1});
    scene.set(overZero, "blend_modes", ParamItem::intList({0, 6}));
    Plugin* oneLayer = layered(scene, {scene.colorInput({1.5f, 0.2f, 0.1f, 0.4f}, {}, {}, {1, 2, 3})});
    scene.set(oneLayer, "blend_modes", ParamItem::intList({19}));
    // A UVW generator answers the colour texture's ID too: in either list it counts as no texture.
    Plugin* generator = scene.create("UVWGenObjectBBox");
    Plugin* generatorFirst = layered(scene, {generator, layer1});
    scene.set(generatorFirst, "blend_modes", ParamItem::intList({1, 9}));
    Plugin* generatorMask = layered(scene, {layer0, layer1});
    scene.set(generatorMask, "masks", pluginList({nullptr, generator}));
    scene.begin();

    AColor low, high;
    EXPECT_EQ(colorOf(none)->getTexColor(scene.context()), AColor(0, 0, 0, 0));
    EXPECT_EQ(colorOf(noneHalved)->getTexColor(scene.context()), AColor(0, 0, 0, 0));
    EXPECT_EQ(colorOf(none)->getTexBumpVector(scene.context()), Vector(0, 0, 0));
    colorOf(none)->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(0, 0, 0, 0));
    EXPECT_EQ(high, AColor(0, 0, 0, 0));

    // Default codes: the second layer uses code 1, (C1 + C0 (2 - a1)) / 2, alpha a0.
    const AColor over((0.7f + 0.2f * 1.2f) * 0.5f, (0.3f + 0.6f * 1.2f) * 0.5f, (0.55f + 0.9f * 1.2f) * 0.5f, 0.7f);
    expectColorNear(colorOf(defaults)->getTexColor(scene.context()), over);
    expectColorNear(colorOf(halved)->getTexColor(scene.context()), over * 0.5f);
    expectColorNear(colorOf(emptyFirst)->getTexColor(scene.context()), c1);
    expectColorNear(colorOf(generatorFirst)->getTexColor(scene.context()), c1);
    colorOf(generatorFirst)->getTexColorBounds(low, high);
    expectColorNear(low, c1);
    expectColorNear(high, c1);
    expectColorNear(colorOf(generatorMask)->getTexColor(scene.context()), over);

    // The empty range (alpha included) reaches the common adjustments, whose alpha multiplier
    // orders the alpha ends; the colour keeps 1e18 to -1e18.
    colorOf(allEmpty)->getTexColorBounds(low, high);
    EXPECT_EQ(low.color, Color(1e18f, 1e18f, 1e18f));
    EXPECT_EQ(high.color, Color(-1e18f, -1e18f, -1e18f));

    // A negative colour is clamped, and a negative intensity zeroes the bump vector.
    expectColorNear(colorOf(negative)->getTexColor(scene.context()), AColor(0, 0, 0.1f, 0.4f));
    EXPECT_EQ(colorOf(negative)->getTexBumpVector(scene.context()), Vector(0, 0, 0));
    expectColorNear(colorOf(oneLayer)->getTexColor(scene.context()), AColor(1.5f, 0.2f, 0.1f, 0.4f));
    // backdrop (0, 0.5, 0.8, 0.5), layer (0.7, 0.3, 0.55, 0.8): 1 - (1 - C) / B per channel and for alpha
    expectColorNear(colorOf(overZero)->getTexColor(scene.context()),
                    AColor(0.0f, 0.0f, 1.0f - 0.45f / 0.8f, 1.0f - 0.2f / 0.5f));
    EXPECT_EQ(colorOf(oneLayer)->getTexBumpVector(scene.context()), Vector(1, 2, 3));
}

}  // namespace
