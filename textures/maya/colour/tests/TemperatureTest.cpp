// The temperature texture as the renderer uses it: loaded by the scene host, fed by a fixture
// colour input.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <cmath>

#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"
#include "textures/maya/colour/ColorGlobals.h"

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

// The long-wave limit of the normalised blackbody colour: where kT is far above hc / lambda,
// Planck's term is 2 pi c k T / lambda^4, so the colour is that of 1 / lambda^4 weights, put
// through the CIE RGB rows and normalised to a largest component of 1.
Color hotLimit() {
    double xyz[3] = {0.0, 0.0, 0.0};
    const float* cmf[3] = {cmfX, cmfY, cmfZ};
    for (int i = 0; i < CMF_SAMPLES; ++i) {
        const double lambda = (360.0 + 5.0 * i) * 1e-9, weight = 1.0 / std::pow(lambda, 4.0);
        for (int k = 0; k < 3; ++k) xyz[k] += cmf[k][i] * weight;
    }
    const double rows[3][3] = {{2.3706727, -0.9000386, -0.47063425},
                               {-0.51388317, 1.4253021, 0.08858115},
                               {0.0052981, -0.0146949, 1.0093969}};
    double rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = rows[k][0] * xyz[0] + rows[k][1] * xyz[1] + rows[k][2] * xyz[2];
    const double m = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    return Color(float(std::max(rgb[0] / m, 0.0)), float(std::max(rgb[1] / m, 0.0)), float(std::max(rgb[2] / m, 0.0)));
}

// Past where the colour stops changing (an average of 1e20 K, an infinite one, a sum of
// channels that overflows) the colour is the long-wave limit; an average that is not a number
// takes the 1000 K floor.
TEST(TexTemperatureToColor, VeryHotOrNoNumberStaysAColour) {
    const Color limit = hotLimit();
    const float inf = INFINITY;
    for (float v : {1e20f, 1e30f, inf, 3e38f}) {
        SCOPED_TRACE(v);
        TemperatureScene scene;
        scene.input(grey(v, 0.5f));
        const AColor c = scene.color();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.color[k], limit[k], 1e-4f) << k;
        EXPECT_EQ(c.alpha, 0.5f);
    }
    TemperatureScene noNumber, floor;
    noNumber.input(grey(NAN));
    floor.input(grey(1.0f));
    EXPECT_EQ(noNumber.color(), floor.color());

    // Bounds that stand for no bound convert too.
    TemperatureScene unbounded;
    unbounded.input(grey(3000.0f), grey(-1e18f), grey(1e18f));
    AColor low, high;
    unbounded.tex()->getTexColorBounds(low, high);
    EXPECT_EQ(low, floor.color());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(high.color[k], limit[k], 1e-4f) << k;
}

}  // namespace
