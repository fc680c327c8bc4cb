// A procedural texture library loaded alone into the stand-in core's host with the texture
// fixtures; the fixture UVW generator's uvw is the context's shading point, so a test shades
// the texture at chosen (u, v, w).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "framework/tests/texture/TextureTestScene.h"

class ProceduralTestScene : public TextureTestScene {
public:
    explicit ProceduralTestScene(const char* pluginName) : ProceduralTestScene(pluginName, pluginName) {}
    // A plug-in of a library of several (quil_<libraryName>.so).
    ProceduralTestScene(const char* libraryName, const char* pluginName) {
        host.loadLibrary((std::string(QUIL_PLUGIN_DIR "/quil_") + libraryName + ".so").c_str());
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexWeightProbe.so");
        texture = create(pluginName);
        connect(texture, "uvwgen", create("UVWGenFixture"));
    }

    QUtils::AColor at(float u, float v, float w = 0.0f) {
        QUtils::QuilContext rc = context();
        rc.shadePointF = QUtils::Vector(u, v, w);
        return colorOf(texture)->getTexColor(rc);
    }
    QUtils::AColor at(QUtils::QuilContext& rc) { return colorOf(texture)->getTexColor(rc); }

    // Float inputs registered without a default take only textures: a fixture float texture of
    // the value.
    void connectFloat(const char* name, float value) {
        Plugin* f = create("TexFixtureFloat");
        setFloat(f, "value", value);
        connect(texture, name, f);
    }
    // A colour input fed by a fixture that counts its evaluations (probeOf(...)->rawEvaluations()).
    Plugin* connectCounted(const char* name, const QUtils::AColor& color) {
        Plugin* c = create("TexFixtureCommon");
        setColor(c, "raw_color", color);
        connect(texture, name, c);
        return c;
    }
    // A colour input whose colour is the weight it is evaluated with (alpha as given).
    void connectWeightProbe(const char* name, float alpha) {
        Plugin* p = create("TexWeightProbe");
        setFloat(p, "alpha", alpha);
        connect(texture, name, p);
    }

    void range(QUtils::AColor& min, QUtils::AColor& max) { colorOf(texture)->getTexColorBounds(min, max); }

    Plugin* texture;
};

inline void expectColor(const QUtils::AColor& c, const QUtils::AColor& e, float tolerance = 1e-5f) {
    EXPECT_NEAR(c.color.r, e.color.r, tolerance);
    EXPECT_NEAR(c.color.g, e.color.g, tolerance);
    EXPECT_NEAR(c.color.b, e.color.b, tolerance);
    EXPECT_NEAR(c.alpha, e.alpha, tolerance);
}
