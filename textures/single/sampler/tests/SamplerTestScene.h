// The texture test scene with quil_TexSampler and the textures with set values loaded, and
// helpers that create those textures and reach the outputs of a plug-in by name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/tests/texture/TextureTestScene.h"
#include "qutils/ParamValue.h"

// Sets up a scene in which textures with known values can feed a plug-in under test, and offers
// the means to read and compare what comes out. The constructor loads both plug-in libraries
// first, because the texture helpers create their types by name. Those helpers wrap the value in a
// ParamItem and share one private builder; bound then widens the bounds of a finished texture. The
// static accessors cast a named output to its texture interface, and the free functions after the
// class compare what was read with a tolerance.
class SamplerTestScene : public TextureTestScene {
public:
    SamplerTestScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexSampler.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexValueFixtures.so");
    }

    // A texture with a set value and bump vector; bounds [value, value].
    Plugin* colorTex(const QUtils::AColor& value, const QUtils::Vector& bump = QUtils::Vector()) {
        return valued("TexValueColor", QUtils::ParamItem::fromAColor(value), bump);
    }
    Plugin* floatTex(float value, const QUtils::Vector& bump = QUtils::Vector()) {
        return valued("TexValueFloat", QUtils::ParamItem::fromFloat(value), bump);
    }
    Plugin* vectorTex(const QUtils::Vector& value, const QUtils::Vector& bump = QUtils::Vector()) {
        return valued("TexValueVector", QUtils::ParamItem::fromVector(value), bump);
    }
    // Gives a value texture the bounds [min, max].
    void bound(Plugin* tex, const QUtils::ParamItem& min, const QUtils::ParamItem& max) {
        set(tex, "min", min);
        set(tex, "max", max);
        set(tex, "bounded", QUtils::ParamItem::fromBool(true));
    }

    // The cast is unchecked, so the name must belong to a colour output. The float and vector
    // accessors below ask the same for their own types.
    static QUtils::TextureInterface* colorOut(PluginBase* p, const char* name) {
        return static_cast<QUtils::TextureInterface*>(outputOf(p, name));
    }
    static QUtils::TextureFloatInterface* floatOut(PluginBase* p, const char* name) {
        return static_cast<QUtils::TextureFloatInterface*>(outputOf(p, name));
    }
    static QUtils::TextureVectorInterface* vectorOut(PluginBase* p, const char* name) {
        return static_cast<QUtils::TextureVectorInterface*>(outputOf(p, name));
    }

private:
    Plugin* valued(const char* type, const QUtils::ParamItem& value, const QUtils::Vector& bump) {
        Plugin* p = create(type);
        EXPECT_NE(p, nullptr) << type << " (test library not loaded?)";
        set(p, "value", value);
        set(p, "bump", QUtils::ParamItem::fromVector(bump));
        return p;
    }
};

// Single-precision comparisons, relative above 1: NaN equals NaN, infinities compare exactly.
inline ::testing::AssertionResult sameFloat(float expected, float actual, float tolerance = 1e-5f) {
    // The tolerance is absolute up to magnitude 1 and grows with the expected value beyond it:
    // 1e-5 for 0.5, but about 4.8e-3 for 476.5.
    const float scaled = tolerance * std::max(1.0f, std::fabs(expected));
    // Infinities need their own branch. The difference of two equal infinities is NaN, which would
    // fail the <= test, while a finite actual value would pass because the difference and the
    // scaled tolerance would both be infinite.
    if (std::isnan(expected) ? std::isnan(actual)
                             : (std::isinf(expected) ? expected == actual : std::fabs(expected - actual) <= scaled))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

inline void expectColor(const QUtils::AColor& expected, const QUtils::AColor& actual, const char* what = "") {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameFloat(expected.color[i], actual.color[i])) << what << " channel " << i;
    EXPECT_TRUE(sameFloat(expected.alpha, actual.alpha)) << what << " alpha";
}

inline void expectVector(const QUtils::Vector& expected, const QUtils::Vector& actual, const char* what = "") {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameFloat(expected[i], actual[i])) << what << " component " << i;
}
