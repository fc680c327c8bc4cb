// TexLayered as the renderer uses it: loaded alone from its library, layers given as fixture
// colour textures, composited at a shading point and asked for its range.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include <vector>

#include "framework/tests/texture/TextureTestScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

// Runs the layered texture through its library and compares colours, alpha and ranges with values
// worked out by hand. LayeredScene creates the plugin and its fixture layers; a test fills the two
// lists, calls begin so that the frame arrays are built, and then shades or asks for the range.
// Table-driven tests use a new scene per case, so no list or frame state carries over. The last
// test watches the heap across repeated frame begins.
struct Layer {
    AColor color;
    AColor rangeMin, rangeMax;
};

// Adds the layered texture to the shared fixture scene; the inherited begin has to run after the
// lists are set and before shade or range is called.
class LayeredScene : public TextureTestScene {
public:
    LayeredScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexLayered.so");
        layered = create("TexLayered");
    }

    // Makes a fixture texture that reports a fixed colour and a fixed range. The two are
    // independent, so range tests can pass a colour that does not matter.
    Plugin* layer(const AColor& color, const AColor& rangeMin = AColor(), const AColor& rangeMax = AColor()) {
        Plugin* p = create("TexFixtureCommon");
        setColor(p, "raw_color", color);
        setColor(p, "raw_min", rangeMin);
        setColor(p, "raw_max", rangeMax);
        return p;
    }
    // The two lists may differ in length, which the tests for missing and extra modes rely on.
    void setLayers(const std::vector<Plugin*>& plugins, const std::vector<int>& modes) {
        std::vector<ParamItem> items;
        for (Plugin* p : plugins) items.push_back(ParamItem::fromPlugin(p));
        set(layered, "textures", ParamItem::list(items));
        set(layered, "blend_modes", ParamItem::intList(modes));
    }
    AColor shade() {
        QuilContext rc = context();
        return colorOf(layered)->getTexColor(rc);
    }
    void range(AColor& min, AColor& max) { colorOf(layered)->getTexColorBounds(min, max); }

    Plugin* layered;
};

// The tolerance absorbs single-precision rounding in the blend formulas.
void expectColor(const AColor& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.color.r, r, 1e-6f);
    EXPECT_NEAR(c.color.g, g, 1e-6f);
    EXPECT_NEAR(c.color.b, b, 1e-6f);
    EXPECT_NEAR(c.alpha, a, 1e-6f);
}

TEST(TexLayered, LibraryAndListing) {
    expectOneTextureLibrary({"TexLayered", "Layered texture plugin for Quil", 2006080801});
    EXPECT_EQ(descdumpListing("TexLayered"),
              "Parameters for plugin 'TexLayered'\n" + commonRowsListing() +
                  "  textures: plugin, unlimited list\n"
                  "  blend_modes: integer, unlimited list, 0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, "
                  "6:Multiply, 7:Difference, 8:Lighten, 9:Darken, 10:Saturate, 11:Desaturate, 12:Illuminate\n"
                  "  alpha: float texture\n");
}

// A base (0.4, 0.6, 0.2) with alpha 0.8 laid down in mode None, then (0.5, 0.3, 0.9) with alpha
// 0.5 in each mode; 13 is no mode and leaves the base.
TEST(TexLayered, EveryBlendMode) {
    struct Case {
        int mode;
        float r, g, b, a;
    };
    // For red, Over gives 0.4 * 0.5 + 0.5 * 0.5 = 0.45 and Multiply 0.4 * 0.5 + 0.5 * 0.4 * 0.5 =
    // 0.3. Blue under Subtract would be 0.2 - 0.45 = -0.25 and is shown as 0.
    const Case cases[] = {
        {0, 0.5f, 0.3f, 0.9f, 0.5f},    {1, 0.45f, 0.45f, 0.55f, 0.9f}, {2, 0.2f, 0.3f, 0.1f, 0.4f},
        {3, 0.2f, 0.3f, 0.1f, 0.4f},    {4, 0.65f, 0.75f, 0.65f, 0.8f}, {5, 0.15f, 0.45f, 0.0f, 0.8f},
        {6, 0.3f, 0.39f, 0.19f, 0.8f},  {7, 0.25f, 0.45f, 0.45f, 0.8f}, {8, 0.45f, 0.6f, 0.55f, 0.8f},
        {9, 0.4f, 0.45f, 0.2f, 0.8f},   {10, 0.5f, 0.69f, 0.29f, 0.8f}, {11, 0.3f, 0.51f, 0.11f, 0.8f},
        {12, 0.4f, 0.48f, 0.28f, 0.8f}, {13, 0.4f, 0.6f, 0.2f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LayeredScene s;
        // Mode 0 copies the base with its alpha into the accumulator, so the second layer meets
        // exactly the base values.
        s.setLayers({s.layer(AColor(0.4f, 0.6f, 0.2f, 0.8f)), s.layer(AColor(0.5f, 0.3f, 0.9f, 0.5f))}, {0, c.mode});
        s.begin();
        expectColor(s.shade(), c.r, c.g, c.b, c.a);
    }
}

TEST(TexLayered, CompositingCases) {
    const AColor red(1.0f, 0.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 0.5f);
    struct Case {
        const char* what;
        std::vector<AColor> layers;
        std::vector<int> modes;
        AColor expected;
    };
    // Blue at alpha 0.5 over opaque red gives 0.5 of each, and alpha 1 - 0 * 0.5 = 1. The cases
    // with missing and extra modes expect the same colour, which shows that the filled-in mode is
    // Over and the surplus ones have no effect.
    const Case cases[] = {
        {"no layers", {}, {}, AColor(0.0f, 0.0f, 0.0f, 0.0f)},
        {"one opaque layer over", {red}, {1}, AColor(1.0f, 0.0f, 0.0f, 1.0f)},
        {"red none, blue half over", {red, blue}, {0, 1}, AColor(0.5f, 0.0f, 0.5f, 1.0f)},
        {"missing modes are over", {red, blue}, {0}, AColor(0.5f, 0.0f, 0.5f, 1.0f)},
        {"extra modes are ignored", {red, blue}, {0, 1, 5, 5}, AColor(0.5f, 0.0f, 0.5f, 1.0f)},
        // Subtract drives red to -0.3: shown as 0, but the Add above starts from -0.3.
        {"negative accumulator kept",
         {AColor(0.2f, 0.2f, 0.2f, 1.0f), AColor(0.5f, 0.0f, 0.0f, 1.0f)}, {0, 5}, AColor(0.0f, 0.2f, 0.2f, 1.0f)},
        {"negative accumulator kept below add",
         {AColor(0.2f, 0.2f, 0.2f, 1.0f), AColor(0.5f, 0.0f, 0.0f, 1.0f), AColor(0.4f, 0.0f, 0.0f, 1.0f)},
         {0, 5, 4},
         AColor(0.1f, 0.2f, 0.2f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredScene s;
        std::vector<Plugin*> layers;
        // The plugins are created in list order, which is the order they are composited in: the
        // first one is the bottom layer.
        for (const AColor& color : c.layers) layers.push_back(s.layer(color));
        s.setLayers(layers, c.modes);
        s.begin();
        expectColor(s.shade(), c.expected.color.r, c.expected.color.g, c.expected.color.b, c.expected.alpha);
    }
}

TEST(TexLayered, NullAndNonTextureEntriesAreSkipped) {
    LayeredScene s;
    Plugin* generator = s.create("UVWGenFixture");  // answers the ID, but no colour texture
    std::vector<ParamItem> items{ParamItem::fromPlugin(nullptr), ParamItem::fromPlugin(s.layer(AColor(0.3f, 0.2f, 0.1f, 1.0f))),
                                 ParamItem::fromPlugin(generator)};
    s.set(s.layered, "textures", ParamItem::list(items));
    // Every mode is None, which replaces the accumulator. If the last entry were blended instead
    // of skipped, it would overwrite the real layer's colour.
    s.set(s.layered, "blend_modes", ParamItem::intList({0, 0, 0}));
    s.begin();
    const AColor c = s.shade();
    EXPECT_FLOAT_EQ(c.color.r, 0.3f);
    EXPECT_FLOAT_EQ(c.alpha, 1.0f);
}

// An opaque white layer scaled by 0.5 ends at 0.5 in each channel, and alpha follows with 0.5 - (1
// - 1) * 0.5 = 0.5.
TEST(TexLayered, AlphaTextureScalesResult) {
    LayeredScene s;
    s.setLayers({s.layer(AColor(1.0f, 1.0f, 1.0f, 1.0f))}, {1});
    Plugin* half = s.create("TexFixtureFloat");
    s.setFloat(half, "value", 0.5f);
    s.connect(s.layered, "alpha", half);
    s.begin();
    expectColor(s.shade(), 0.5f, 0.5f, 0.5f, 0.5f);
}

TEST(TexLayered, Ranges) {
    // one also serves as the layer colour in every case; it plays no part, since the range is
    // built from rangeMin and rangeMax.
    const AColor zero(0.0f, 0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f, 1.0f);
    const AColor lo(0.1f, 0.2f, 0.3f, 0.5f), hi(0.4f, 0.5f, 0.6f, 1.0f);
    struct Case {
        const char* what;
        std::vector<Layer> layers;
        std::vector<int> modes;
        AColor min, max;
    };
    // With lo and hi below, Add reaches 0.4 + 1 * 1 = 1.4 in red and Subtract 0.1 - 1 * 1 = -0.9.
    // In lowers the red minimum to 0.1 * 0.5 = 0.05 and alpha to 0.5 * 0.5 = 0.25, while the
    // maximum stays because the range is only widened. The last case takes the smaller minimum and
    // the larger maximum per channel.
    const Case cases[] = {
        {"empty list", {}, {}, zero, zero},
        // The running range starts empty (1e18 / -1e18), which an alpha of 0 lets through.
        {"over with alpha 0..1 first", {{one, zero, one}}, {1}, AColor(-1e18f, -1e18f, -1e18f, -1e18f),
         AColor(1e18f, 1e18f, 1e18f, 1e18f)},
        {"none replaces", {{one, zero, one}, {one, lo, hi}}, {1, 0}, lo, hi},
        {"add widens colour, keeps alpha",
         {{one, lo, hi}, {one, AColor(0.0f, 0.0f, 0.0f, 0.5f), one}}, {0, 4}, lo,
         AColor(1.4f, 1.5f, 1.6f, 1.0f)},
        {"subtract", {{one, lo, hi}, {one, AColor(0.0f, 0.0f, 0.0f, 0.5f), one}}, {0, 5},
         AColor(-0.9f, -0.8f, -0.7f, 0.5f), hi},
        {"in", {{one, lo, hi}, {one, AColor(0.0f, 0.0f, 0.0f, 0.5f), one}}, {0, 2}, AColor(0.05f, 0.1f, 0.15f, 0.25f),
         hi},
        {"other modes take the union", {{one, lo, hi}, {one, AColor(0.0f, 0.3f, 0.3f, 0.0f), AColor(0.2f, 2.0f, 0.5f, 0.7f)}},
         {0, 12}, AColor(0.0f, 0.2f, 0.3f, 0.0f), AColor(0.4f, 2.0f, 0.6f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredScene s;
        std::vector<Plugin*> layers;
        for (const Layer& l : c.layers) layers.push_back(s.layer(l.color, l.rangeMin, l.rangeMax));
        s.setLayers(layers, c.modes);
        s.begin();
        AColor min, max;
        s.range(min, max);
        for (int i = 0; i < 3; ++i) {
            // The tolerance grows with the expected value: near 1e18 neighbouring floats lie about
            // 7e10 apart, so a fixed 1e-6 would demand an exact match. The streamed index names
            // the failing channel.
            EXPECT_NEAR(min.color[i], c.min.color[i], 1e-6f * std::max(1.0f, std::fabs(c.min.color[i]))) << i;
            EXPECT_NEAR(max.color[i], c.max.color[i], 1e-6f * std::max(1.0f, std::fabs(c.max.color[i]))) << i;
        }
        EXPECT_NEAR(min.alpha, c.min.alpha, 1e-6f * std::max(1.0f, std::fabs(c.min.alpha)));
        EXPECT_NEAR(max.alpha, c.max.alpha, 1e-6f * std::max(1.0f, std::fabs(c.max.alpha)));
    }
}

// Adds the bytes in the heap arenas and in mapped blocks and subtracts the free ones, so memory
// that was freed but kept by the allocator does not count. mallinfo2 is a glibc call.
size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.arena + info.hblkhd - info.fordblks;
}

// Frame begins that follow one another without a frame end free the previous frame's arrays.
TEST(TexLayered, RepeatedFrameBeginKeepsNoLeftovers) {
    LayeredScene s;
    Plugin* red = s.layer(AColor(1.0f, 0.0f, 0.0f, 1.0f));
    // One plugin listed 4000 times makes the frame arrays large, so a leak stands out from other
    // heap activity, without creating 4000 plugins.
    s.setLayers(std::vector<Plugin*>(4000, red), std::vector<int>(4000, 1));
    s.begin();
    // Taken after the first frame begin, so one set of arrays is already part of the baseline.
    const size_t before = heapInUse();
    // Calls the host directly with no frame end in between, so freeing the old arrays is left to
    // frameBegin itself.
    for (int i = 0; i < 50; ++i) s.host.frameBegin(0.0);
    // Leaked arrays would hold 50 x 4000 x (pointer + int) bytes, about 2.4 MB.
    EXPECT_LT(heapInUse(), before + 500000);
    // The arrays from the last frame begin must still be usable: opaque red laid over itself 4000
    // times stays red.
    expectColor(s.shade(), 1.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace
