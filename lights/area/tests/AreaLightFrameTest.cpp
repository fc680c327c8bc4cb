// Frame set-up of the area-light base: the facing normal, motion samples of the colour, the
// power conversion by units with and without the units record, and the sampler pools.
#include <gtest/gtest.h>

#include <cmath>

#include "AreaLightSupport.h"

namespace {

using namespace areatest;

// The axis is scaled to unit length before negation, so (0, 3, 4), of length 5, gives (0, -0.6,
// -0.8). An axis as short as 5e-7 is only negated and keeps its length, so the normal is not unit
// length for every transform.
TEST(AreaLightFrame, NormalIsTheNegatedThirdAxis) {
    const struct {
        Vector axis;
        Vector normal;
    } cases[] = {{Vector(0.0f, 0.0f, 2.0f), Vector(0.0f, 0.0f, -1.0f)},
                 {Vector(0.0f, 3.0f, 4.0f), Vector(0.0f, -0.6f, -0.8f)},
                 {Vector(0.0f, 0.0f, 5e-7f), Vector(0.0f, 0.0f, -5e-7f)}};
    for (const auto& c : cases) {
        AreaScene scene;
        Matrix m(1.0f);
        m.f[2] = c.axis;
        scene.set("transform", ParamItem::fromTransform(Transform(m, Vector(1.0f, 2.0f, 3.0f))));
        scene.begin();
        // The tolerance must stay below 5e-7, or a zero normal would also pass the short-axis
        // case.
        EXPECT_NEAR(scene.light->normal.x, c.normal.x, 1e-7f);
        EXPECT_NEAR(scene.light->normal.y, c.normal.y, 1e-7f);
        EXPECT_NEAR(scene.light->normal.z, c.normal.z, 1e-7f);
        EXPECT_EQ(scene.light->position, Vector(1.0f, 2.0f, 3.0f));
    }
}

// Colour keys 0 at time 0 and 1 at time 1, three samples (0, 0.5, 1): at t = 0.25 the pair
// (0, 1) with weight 0.5; at t = 1 the last pair with weight 1.
TEST(AreaLightFrame, ColourIsInterpolatedBetweenMotionSamples) {
    AreaScene scene;
    scene.sequence().motionBlurOn = 1;
    scene.set("nsamples", ParamItem::fromInt(3));
    scene.host.getRenderer().frame.blurStart = 0.0;
    scene.host.getRenderer().frame.blurEnd = 1.0;
    scene.host.setParamKeys(scene.light, "color",
                            {{0.0, ParamItem::fromColor(Color())}, {1.0, ParamItem::fromColor(Color(1.0f, 2.0f, 4.0f))}});
    scene.begin();
    // The times below rest on this count: with three samples, t = 0.75 falls halfway between the
    // second and third, giving 0.5 + 0.5 * 0.5 = 0.75 of the last key.
    ASSERT_EQ(scene.light->sampleColors.count(), 3);
    const struct {
        double t;
        float scale;
    } cases[] = {{0.0, 0.0f}, {0.25, 0.25f}, {0.75, 0.75f}, {1.0, 1.0f}};
    for (const auto& c : cases) {
        // Only the context's time changes here; the colour samples taken at begin serve all four
        // lookups.
        scene.sc.motionTime = c.t;
        const Color col = scene.light->lightColorAt(scene.sc);
        EXPECT_NEAR(col.r, 1.0f * c.scale, 1e-6f) << c.t;
        EXPECT_NEAR(col.b, 4.0f * c.scale, 1e-6f) << c.t;
    }
}

// Intensity 10, colour mean 2, square of side 2 (P = 4 pi); record: meters 2, photometric 3.
TEST(AreaLightFrame, PowerConversionByUnits) {
    // P is pi times the area, 2 * 2. The 5 in the table is intensity 10 over colour mean 2, and
    // the division by 4 is the record's metres squared. Units 0 ignores all of these and keeps 10.
    const float P = 4.0f * PI;
    const struct {
        int units;
        bool record;
        float mult;
    } cases[] = {{0, true, 10.0f},
                 {1, false, 5.0f / P},
                 {1, true, 5.0f * 3.0f / 4.0f / P},
                 {2, true, 5.0f * 3.0f},
                 {3, true, 683.0f * 5.0f * 3.0f / 4.0f / P},
                 {4, false, 683.0f * 5.0f},
                 {4, true, 683.0f * 5.0f * 3.0f}};
    for (const auto& c : cases) {
        AreaScene scene;
        // The sequence is given the address of this local, so the record has to be removed again
        // before the iteration ends and destroys it.
        UnitsInfo units(2.0, 3.0);
        if (c.record)
            scene.sequence().addInterface(&units, 0);
        scene.set("size", ParamItem::fromFloat(2.0f));
        scene.set("units", ParamItem::fromInt(c.units));
        scene.set("intensity", ParamItem::fromFloat(10.0f));
        scene.set("color", ParamItem::fromColor(Color(2.0f, 2.0f, 2.0f)));
        scene.begin();
        // The tolerance is relative because the expected values run from about 0.3 to 10245.
        EXPECT_NEAR(scene.light->intensityMult, c.mult, c.mult * 1e-5f) << c.units << " " << c.record;
        if (c.record)
            scene.sequence().removeInterface(&units);
    }
}

// A light of no size has no power normalisation: lumens are not divided by it, with one
// warning for the frame.
TEST(AreaLightFrame, ZeroSizedLightInLumensCountsNormalisationAsOne) {
    AreaScene scene;
    scene.set("size", ParamItem::fromFloat(0.0f));
    scene.set("units", ParamItem::fromInt(1));
    scene.set("intensity", ParamItem::fromFloat(10.0f));
    // Set before begin, since the warning counted below is raised during frame set-up and has to
    // reach this log.
    scene.host.getRenderer().sequence.progress = &scene.host.getLog();
    scene.begin();
    // P would be pi * 0 here, and dividing by it would make the multiplier infinite; the intensity
    // passes through unchanged instead.
    EXPECT_EQ(scene.light->intensityMult, 10.0f);
    EXPECT_TRUE(std::isfinite(scene.light->color.r));
    int warnings = 0;
    for (const auto& m : scene.host.getLog().getMessages())
        warnings += m.text.find("[PhotoLight]") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// Samplers are never handed back one by one: the end of the frame takes back all 25 at once, and
// the next frame counts from zero again.
TEST(AreaLightFrame, FrameEndRecyclesSamplersAndRenderEndFreesThem) {
    AreaScene scene;
    scene.begin();
    for (int i = 0; i < 25; ++i)
        ASSERT_NE(scene.light->newLightSampler(scene.sc), nullptr);
    EXPECT_EQ(scene.light->samplersInUse(0), 25);
    scene.host.frameEnd();
    EXPECT_EQ(scene.light->samplersInUse(0), 0);
    scene.host.frameBegin(0.0);
    EXPECT_NE(scene.light->newLightSampler(scene.sc), nullptr);
    EXPECT_EQ(scene.light->samplersInUse(0), 1);
    scene.host.frameEnd();
    scene.host.renderEnd();
    EXPECT_EQ(scene.light->samplersInUse(0), 0);
    // After the render has ended a request yields null, not a new sampler, so a caller has to be
    // inside a render.
    EXPECT_EQ(scene.light->newLightSampler(scene.sc), nullptr);
}

}  // namespace
