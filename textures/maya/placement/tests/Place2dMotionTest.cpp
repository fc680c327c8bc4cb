// UVWGenMayaPlace2dTexture under motion blur: how many samples of the placement values a frame
// takes, their blend at the ray's time, animated values taking over from their textures, and
// the cap on the sample count.
#include <string>
#include <vector>

#include "textures/maya/placement/UVWGenMayaPlace2dTexture.h"
#include "textures/maya/placement/tests/PlacementScene.h"

using namespace mayatest;

namespace {

// coverage_u keyed from 1 at time 0 to 2 at time 1, the frame's blur interval.
struct MotionScene : PlacementScene {
    explicit MotionScene(bool motionBlur, int coreSamples = 3) {
        StandInRenderer& r = host.getRenderer();
        r.sequence.motionBlurOn = motionBlur;
        r.sequence.blurSamples = coreSamples;
        r.frame.blurStart = 0.0;
        r.frame.blurEnd = 1.0;
    }
    Plugin* animated(int nsamples) {
        Plugin* p = node("UVWGenMayaPlace2dTexture");
        set(p, "nsamples", ParamItem::fromInt(nsamples));
        EXPECT_EQ(host.setParamKeys(p, "coverage_u", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(2.0f)}}), 1);
        return p;
    }
    // u of the placed origin for base u0 = 0.5 at a ray time.
    float uAt(Plugin* p, double motionTime) {
        QuilContext& c = at(0.5f, 0.5f);
        c.motionTime = motionTime;
        bool inside = false;
        return gen(p)->getUVWTransform(c, &inside).offs.x;
    }
    int samplesOf(Plugin* p) { return static_cast<UVWGenMayaPlace2dTexture*>(gen(p))->getMotionSampleCount(); }
};

TEST(UVWGenMayaPlace2dTextureMotion, SampleCountsAndBlend) {
    MotionScene scene(true);
    Plugin* once = scene.animated(1);
    Plugin* two = scene.animated(2);
    Plugin* global = scene.animated(0);

    EXPECT_EQ(scene.samplesOf(once), 1);
    EXPECT_FLOAT_EQ(scene.uAt(once, 0.0), 0.5f);
    EXPECT_FLOAT_EQ(scene.uAt(once, 0.75), 0.5f);  // the value at the frame's time

    EXPECT_EQ(scene.samplesOf(two), 2);
    EXPECT_FLOAT_EQ(scene.uAt(two, 0.0), 0.5f);
    EXPECT_FLOAT_EQ(scene.uAt(two, 0.5), 0.5f / 1.5f);
    EXPECT_FLOAT_EQ(scene.uAt(two, 1.0), 0.25f);

    EXPECT_EQ(scene.samplesOf(global), 3);
    EXPECT_FLOAT_EQ(scene.uAt(global, 0.75), 0.5f / 1.75f);
}

// Only 0 asks for the renderer's count: a negative request is one sample, as 1 is.
TEST(UVWGenMayaPlace2dTextureMotion, NegativeRequestIsOneSample) {
    MotionScene scene(true);
    Plugin* negative = scene.animated(-3);
    EXPECT_EQ(scene.samplesOf(negative), 1);
    EXPECT_FLOAT_EQ(scene.uAt(negative, 0.75), 0.5f);
}

TEST(UVWGenMayaPlace2dTextureMotion, OneSampleWithoutMotionBlur) {
    MotionScene scene(false);
    Plugin* global = scene.animated(0);
    Plugin* many = scene.animated(5);
    EXPECT_EQ(scene.samplesOf(global), 1);
    EXPECT_EQ(scene.samplesOf(many), 1);
    EXPECT_FLOAT_EQ(scene.uAt(global, 0.75), 0.5f);
    EXPECT_FLOAT_EQ(scene.uAt(many, 0.75), 0.5f);
}

// Under motion blur a value that changes over the interval takes its samples that frame; a
// still value keeps its texture.
TEST(UVWGenMayaPlace2dTextureMotion, AnimatedValuesIgnoreTheirTextures) {
    MotionScene scene(true);
    Plugin* animated = scene.animated(2);
    scene.connect(animated, "coverage_u_tex", scene.number(0.25f));
    Plugin* still = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(still, "nsamples", ParamItem::fromInt(2));
    scene.connect(still, "coverage_u_tex", scene.number(0.25f));
    scene.set(still, "offset_v", ParamItem::fromFloat(0.5f));

    EXPECT_FLOAT_EQ(scene.uAt(animated, 0.5), 0.5f / 1.5f);
    QuilContext& c = scene.at(0.1f, 0.0f);
    c.motionTime = 0.5;
    bool inside = false;
    const Transform t = scene.gen(still)->getUVWTransform(c, &inside);
    EXPECT_NEAR(t.offs.x, 0.4f, 1e-6f);
    EXPECT_NEAR(t.offs.y, 0.5f, 1e-6f);
}

// A huge "nsamples" would read and keep that many records at every frame begin: at most
// maxMotionSamples are taken, with one warning per render.
TEST(UVWGenMayaPlace2dTextureMotion, SampleCountIsCapped) {
    MotionScene scene(true);
    Plugin* huge = scene.animated(100000000);
    EXPECT_EQ(scene.samplesOf(huge), UVWGenMayaPlace2dTexture::maxMotionSamples);
    EXPECT_FLOAT_EQ(scene.uAt(huge, 1.0), 0.25f);
    scene.host.frameEnd();
    scene.host.frameBegin(0.0);
    EXPECT_EQ(scene.samplesOf(huge), UVWGenMayaPlace2dTexture::maxMotionSamples);
    std::vector<std::string> warnings;
    for (const ProgressCallback::Message& m : scene.host.getLog().getMessages())
        if (m.level == ProgressCallback::Warning) warnings.push_back(m.text);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "[UVWGenMayaPlace2dTexture] 100000000 motion samples asked for; 256 are taken.\n"});
}

}  // namespace
