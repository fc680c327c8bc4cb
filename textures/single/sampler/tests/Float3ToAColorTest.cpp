// Float3ToAColor: the colour from three floats and an alpha, its inversion, range and bump
// vector, through the plug-in's own colour and its "color" output alike.
#include <gtest/gtest.h>

#include "textures/single/sampler/tests/SamplerTestScene.h"

using namespace QUtils;

namespace {

class Float3ToAColorTest : public ::testing::Test {
protected:
    SamplerTestScene scene;
    Plugin* tex = scene.create("Float3ToAColor");
    QuilContext rc = scene.context();

    // The plug-in's own colour and its output agree; the output's answer is returned.
    AColor color() {
        const AColor own = colorOf(tex)->getTexColor(rc);
        const AColor out = SamplerTestScene::colorOut(tex, "color")->getTexColor(rc);
        expectColor(own, out, "own colour");
        return out;
    }
    void bounds(AColor& lo, AColor& hi) { colorOf(tex)->getTexColorBounds(lo, hi); }
};

TEST_F(Float3ToAColorTest, UnconnectedInputsReadOne) {
    scene.begin();
    expectColor(AColor(1, 1, 1, 1), color());
    scene.set(tex, "invert", ParamItem::fromBool(true));
    scene.begin();
    expectColor(AColor(0, 0, 0, 1), color());
    AColor lo, hi;
    bounds(lo, hi);
    expectColor(AColor(0, 0, 0, 1), lo);
    expectColor(AColor(0, 0, 0, 1), hi);
}

TEST_F(Float3ToAColorTest, InversionClampsTheValueButNotTheRange) {
    Plugin* red = scene.floatTex(1.5f);
    scene.bound(red, ParamItem::fromFloat(0.0f), ParamItem::fromFloat(1.5f));
    scene.connect(tex, "float1", red);
    scene.connect(tex, "float3", scene.floatTex(0.25f));
    Plugin* alpha = scene.floatTex(0.5f);
    scene.bound(alpha, ParamItem::fromFloat(0.0f), ParamItem::fromFloat(0.5f));
    scene.connect(tex, "alpha", alpha);
    scene.set(tex, "invert", ParamItem::fromBool(true));
    scene.begin();
    expectColor(AColor(0, 0, 0.75f, 0.5f), color());  // alpha is not inverted
    AColor lo, hi;
    bounds(lo, hi);
    expectColor(AColor(-0.5f, 0, 0.75f, 1), lo);  // the alpha texture is not asked
    expectColor(AColor(1, 0, 0.75f, 1), hi);
}

TEST_F(Float3ToAColorTest, BumpVectorIsTheMeanOfTheInputs) {
    scene.connect(tex, "float2", scene.floatTex(0.5f, Vector(3, 0, 0)));
    scene.connect(tex, "alpha", scene.floatTex(0.5f, Vector(0, 9, 0)));
    scene.begin();
    expectVector(Vector(1, 0, 0), colorOf(tex)->getTexBumpVector(rc));
    scene.set(tex, "invert", ParamItem::fromBool(true));
    scene.begin();
    expectVector(Vector(-1, 0, 0), SamplerTestScene::colorOut(tex, "color")->getTexBumpVector(rc));
}

}  // namespace
