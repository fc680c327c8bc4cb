// The temperature texture as the renderer uses it: loaded by the scene host, fed by a fixture
// colour input.
#include <gtest/gtest.h>

#include <cmath>

#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace QUtils;

struct TemperatureScene {
    TemperatureScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMaya.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexMaxFixtures.so");
        texture = host.createPlugin("TexTemperatureToColor");
    }
    ~TemperatureScene() {
        if (begun) {
            host.frameEnd();
            host.renderEnd();
        }
    }
    void input(const AColor& c, const AColor& low, const AColor& high) {
        Plugin* in = host.createPlugin("TexMaxFixtureColor");
        host.setParam(in, "color", ParamItem::fromAColor(c));
        host.setParam(in, "low", ParamItem::fromAColor(low));
        host.setParam(in, "high", ParamItem::fromAColor(high));
        host.setParam(texture, "input", ParamItem::fromPlugin(in));
    }
    void input(const AColor& c) { input(c, c, c); }
    TextureInterface* tex() {
        if (!begun) {
            host.renderBegin();
            host.frameBegin(0.0);
            begun = true;
        }
        return static_cast<TextureInterface*>(PluginBase::getInterface(texture, InterfaceIDs::Texture));
    }
    AColor color() { return tex()->getTexColor(*host.getRenderer().getShadeContext(0)); }

    SceneHost host;
    Plugin* texture = nullptr;
    bool begun = false;
};

AColor grey(float v, float alpha = 1.0f) { return AColor(v, v, v, alpha); }

TEST(TexTemperatureToColor, ThousandKelvinFloor) {
    for (float v : {1.0f, 0.0f, -50.0f}) {
        TemperatureScene scene;
        scene.input(grey(v));
        const AColor c = scene.color();
        EXPECT_FLOAT_EQ(c.color.r, 1.0f) << v;
        EXPECT_NEAR(c.color.g, 0.14f, 0.02f) << v;
        EXPECT_NEAR(c.color.b, 0.0f, 0.01f) << v;
    }
}

// Past 1e15 K the colour stays that of 1e15 K, finite.
TEST(TexTemperatureToColor, HottestColourIsFinite) {
    TemperatureScene hottest, beyond;
    hottest.input(grey(1e15f));
    beyond.input(AColor(1.0f, 3.0f, 1e30f, 0.5f));
    const AColor c = beyond.color();
    EXPECT_TRUE(std::isfinite(c.color.r) && std::isfinite(c.color.g) && std::isfinite(c.color.b));
    EXPECT_EQ(c.color, hottest.color().color);
    EXPECT_FLOAT_EQ(c.color.b, 1.0f);
}

TEST(TexTemperatureToColor, DaylightIsBlueish) {
    TemperatureScene scene;
    scene.input(grey(6500.0f));
    const AColor c = scene.color();
    EXPECT_FLOAT_EQ(c.color.b, 1.0f);
    EXPECT_NEAR(c.color.r, 0.78f, 0.02f);
    EXPECT_LT(c.color.r, c.color.g);
}

TEST(TexTemperatureToColor, TheFactorScalesTheAverage) {
    TemperatureScene a, b;
    a.input(AColor(2000.0f, 3000.0f, 4000.0f, 1.0f));
    b.input(grey(1500.0f));
    b.host.setParam(b.texture, "temperature", ParamItem::fromFloat(2.0f));
    EXPECT_EQ(a.color(), b.color());
}

TEST(TexTemperatureToColor, AlphaPassesAndNoInputIsOpaqueBlack) {
    TemperatureScene scene;
    scene.input(grey(3000.0f, 0.5f));
    EXPECT_EQ(scene.color().alpha, 0.5f);
    TemperatureScene empty;
    EXPECT_EQ(empty.color(), AColor(0.0f, 0.0f, 0.0f, 1.0f));
    AColor low, high;
    empty.tex()->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(high, AColor(0.0f, 0.0f, 0.0f, 1.0f));
}

// Each end of the input's range is converted on its own, with its own alpha.
TEST(TexTemperatureToColor, BoundsConvertEachEnd) {
    TemperatureScene scene, hot, cold;
    scene.input(grey(3000.0f), grey(1.0f, 0.25f), grey(6500.0f, 0.75f));
    cold.input(grey(1.0f, 0.25f));
    hot.input(grey(6500.0f, 0.75f));
    AColor low, high;
    scene.tex()->getTexColorBounds(low, high);
    EXPECT_EQ(low, cold.color());
    EXPECT_EQ(high, hot.color());
}

}  // namespace
