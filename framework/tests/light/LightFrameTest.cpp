// Frame set-up of the light bases: the photometric multiplier and colour premultiplication,
// contribution flags, render-channel tables, motion transforms and inverses.
#include <gtest/gtest.h>

#include <cmath>

#include "LightTestSupport.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace lighttest;

constexpr double OMNI_NORMALIZATION = 39.47842;

// A float texture plug-in with a constant value.
class ConstFloatTexture : public PluginBase, public TextureFloatInterface {
public:
    explicit ConstFloatTexture(float value) : value(value) {}
    // Answers the float texture id itself and leaves other ids to the base class's list. The cast
    // yields the address of the interface part of the object, which is what a caller of this id
    // expects.
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::TextureFloat ? static_cast<TextureFloatInterface*>(this)
                                                       : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    float getTexFloat(QuilContext&) override { return value; }
    void getTexFloatBounds(float& min, float& max) override { min = max = value; }
    float value;
};

// One setting of the light and the multiplier it must lead to; the multiplier is what the frame
// set-up applies to the colours.
struct UnitsCase {
    int units;
    float intensity;
    Color color;
    bool unitsRecord;  // meters scale 2, photometric scale 3: k1 = 3, k2 = 0.75
    double expected;
};

// Factor for units 2 and 4: the photometric scale alone, or 1 when the scene has no units record.
double k1(bool record) { return record ? 3.0 : 1.0; }
// Factor for units 1 and 3: the photometric scale over the square of the meters scale, 3 / (2 * 2)
// = 0.75, or 1 without a record.
double k2(bool record) { return record ? 0.75 : 1.0; }

// Units 1 to 4 divide the intensity by the colour's average, the others leave it as it is. With
// intensity 2 and average 0.5, units 2 give 4 without the record and 12 with it; units 4 give 2732
// and 8196. Units 0, 5 and -1 stay at 2.
std::vector<UnitsCase> unitsCases() {
    const Color warm(0.2f, 0.4f, 0.9f);  // average 0.5
    std::vector<UnitsCase> cases;
    for (bool record : {false, true}) {
        cases.push_back({0, 2.0f, warm, record, 2.0});
        cases.push_back({1, 2.0f, warm, record, 2.0 / 0.5 * k2(record) / OMNI_NORMALIZATION});
        cases.push_back({2, 2.0f, warm, record, 2.0 / 0.5 * k1(record)});
        cases.push_back({3, 2.0f, warm, record, 2.0 * 683.0 / 0.5 * k2(record) / OMNI_NORMALIZATION});
        cases.push_back({4, 2.0f, warm, record, 2.0 * 683.0 / 0.5 * k1(record)});
        cases.push_back({5, 2.0f, warm, record, 2.0});
        cases.push_back({-1, 2.0f, warm, record, 2.0});
        // A black light has nothing to spread its power over: no light, never inf or NaN.
        for (int units = 1; units <= 4; ++units)
            cases.push_back({units, 2.0f, Color(0.0f, 0.0f, 0.0f), record, 0.0});
    }
    return cases;
}

TEST(LightFrame, PhotometricMultiplierForEveryUnitSetting) {
    for (const UnitsCase& c : unitsCases()) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << ", record " << c.unitsRecord << ", colour "
                                        << c.color.r);
        // A fresh scene for each case, so that no parameter or interface carries over from the one
        // before.
        LightScene scene;
        UnitsInfo units(2.0, 3.0);
        if (c.unitsRecord)
            scene.sequence().addInterface(&units, 0);
        scene.set("units", ParamItem::fromInt(c.units));
        scene.set("intensity", ParamItem::fromFloat(c.intensity));
        scene.set("color", ParamItem::fromColor(c.color));
        scene.set("shadowColor", ParamItem::fromColor(Color(0.1f, 0.2f, 0.3f)));
        // The light's derived fields are computed here, so every parameter and the units record
        // must be in place before this call.
        scene.begin();
        const TestPointLight& light = *scene.light;
        EXPECT_TRUE(std::isfinite(light.intensityMult));
        // The tolerance scales with the expected value. For a black light it is zero, so the
        // multiplier must be exactly 0.
        EXPECT_NEAR(light.intensityMult, c.expected, 1e-6 * c.expected);
        EXPECT_EQ(light.color, c.color * light.intensityMult);
        EXPECT_EQ(light.shadowColor, Color(0.1f, 0.2f, 0.3f) * light.intensityMult);
        EXPECT_EQ(light.intensity, c.intensity);  // the parameter itself is never converted
        // The units record is declared after the scene and so destroyed before it; taking it out
        // here keeps the scene from holding a pointer to a dead object. In the runs without a
        // record there is nothing to remove.
        scene.sequence().removeInterface(&units);
    }
}

// The multiplier normally goes into the colour at frame begin. An intensity texture prevents that,
// unless there are at least two motion samples, in which case the colour is scaled anyway. The
// shadow colour is scaled in all five cases.
TEST(LightFrame, ColourPremultiplicationRules) {
    struct Case {
        bool intensityTex;
        int nsamples;  // motion blur on, with this many parameter samples (0: motion blur off)
        bool colorScaled;
    };
    const Case cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, false}, {true, 3, true}, {false, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "texture " << c.intensityTex << ", samples " << c.nsamples);
        LightScene scene;
        ConstFloatTexture texture(0.5f);
        if (c.nsamples)
            scene.motionBlur(c.nsamples);
        // Units 2 with a white colour divide by an average of 1, so the multiplier equals the
        // intensity, 3. The texture's own value of 0.5 must not enter into it.
        scene.set("units", ParamItem::fromInt(2));
        scene.set("intensity", ParamItem::fromFloat(3.0f));
        scene.set("color", ParamItem::fromColor(Color(1.0f, 1.0f, 1.0f)));
        scene.set("shadowColor", ParamItem::fromColor(Color(0.5f, 0.0f, 0.0f)));
        if (c.intensityTex)
            scene.set("intensity_tex", ParamItem::fromPlugin(&texture));
        scene.begin();
        const TestPointLight& light = *scene.light;
        EXPECT_EQ(light.textured, c.intensityTex);
        EXPECT_FLOAT_EQ(light.intensityMult, 3.0f);
        EXPECT_EQ(light.color, c.colorScaled ? Color(3.0f, 3.0f, 3.0f) : Color(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(light.shadowColor, Color(1.5f, 0.0f, 0.0f));
        // One parameter sample gives no motion to interpolate, so the per-sample tables stay empty
        // just as with motion blur off.
        const int samples = c.nsamples >= 2 ? c.nsamples : 0;
        ASSERT_EQ(light.sampleColors.count(), samples);
        for (int i = 0; i < samples; ++i) {
            EXPECT_EQ(light.sampleColors[i], Color(3.0f, 3.0f, 3.0f));
            EXPECT_EQ(light.sampleShadowColors[i], Color(1.5f, 0.0f, 0.0f));
            EXPECT_FLOAT_EQ(light.sampleIntensities[i], 3.0f);
        }
    }
}

// The keys are interpolated first and converted afterwards, sample by sample. At the middle time
// the intensity is 2 and the colour average 0.5, which gives 4 / 39.47842, about 0.101.
// Interpolating the converted end values would give about 0.013 instead.
TEST(LightFrame, MotionSamplesConvertEachSampleAtItsTime) {
    LightScene scene;
    scene.motionBlur(3);
    scene.set("units", ParamItem::fromInt(1));
    scene.setKeys("intensity", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(3.0f)}});
    scene.setKeys("color", {{0.0, ParamItem::fromColor(Color(1.0f, 1.0f, 1.0f))},
                            {1.0, ParamItem::fromColor(Color(0.0f, 0.0f, 0.0f))}});
    scene.begin();
    const TestPointLight& light = *scene.light;
    ASSERT_EQ(light.motionSamples, 3);
    // The last sample is black: its average of 0 must lead to an intensity of 0, not to a division
    // by zero.
    const double expected[3] = {1.0 / OMNI_NORMALIZATION, 2.0 / 0.5 / OMNI_NORMALIZATION, 0.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(light.sampleIntensities[i], expected[i], 1e-6) << i;
        EXPECT_TRUE(std::isfinite(light.sampleColors[i].r)) << i;
    }
    // The stored sample colour is the interpolated colour times the multiplier of that same
    // sample.
    EXPECT_EQ(light.sampleColors[1], Color(0.5f, 0.5f, 0.5f) * light.sampleIntensities[1]);
}

// Bit 1 of the flags stands for diffuse and bit 2 for specular. The separate field is set when a
// contribution differs from 1 or when a diffuse or specular channel list is filled; switching one
// side off by its affect parameter does not set it, nor does a raw channel.
TEST(LightFrame, ContributionFlags) {
    struct Case {
        int affectDiffuse, affectSpecular;
        float diffuse, specular;
        const char* channelList;  // one render channel in this list, or null
        unsigned flags;
        int separate;
    };
    // Contributions are compared with a tolerance of 1e-6. So 1.0000005 counts as 1 and needs no
    // separation, while -0.0000005 counts as 0: it clears the specular flag, leaving 1, and still
    // sets the separate field because it is not 1.
    const Case cases[] = {
        {1, 1, 1.0f, 1.0f, nullptr, 3, 0},
        {1, 1, 0.0f, 1.0f, nullptr, 2, 1},  // contribution 0 clears the diffuse flag
        {0, 1, 1.0f, 1.0f, nullptr, 2, 0},
        {1, 0, 1.0f, 1.0f, nullptr, 1, 0},
        {1, 1, 1.0000005f, 1.0f, nullptr, 3, 0},  // within 1e-6 of 1
        {1, 1, 0.5f, 1.0f, nullptr, 3, 1},
        {1, 1, 1.0f, -0.0000005f, nullptr, 1, 1},
        {1, 1, 1.0f, 1.0f, "channels_specular", 3, 1},
        {1, 1, 1.0f, 1.0f, "channels_diffuse", 3, 1},
        {1, 1, 1.0f, 1.0f, "channels_raw", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.affectDiffuse << c.affectSpecular << " " << c.diffuse << " "
                                        << c.specular << " " << (c.channelList ? c.channelList : "-"));
        LightScene scene;
        FakeChannel channel(7);
        scene.set("affectDiffuse", ParamItem::fromBool(c.affectDiffuse));
        scene.set("affectSpecular", ParamItem::fromBool(c.affectSpecular));
        scene.set("diffuse_contribution", ParamItem::fromFloat(c.diffuse));
        scene.set("specular_contribution", ParamItem::fromFloat(c.specular));
        if (c.channelList)
            scene.set(c.channelList, ParamItem::list({ParamItem::fromPlugin(&channel)}));
        scene.begin();
        EXPECT_EQ(scene.light->contributionFlags, c.flags);
        EXPECT_EQ(scene.light->separateContributions, c.separate);
    }
}

// Copies a table into a vector so that it can be compared and printed. An empty table gives an
// empty range, even if its data pointer is null.
std::vector<int> indices(const Table<int>& table) {
    return std::vector<int>(table.data(), table.data() + table.count());
}

TEST(LightFrame, ChannelTablesHoldOnlyRealChannelsInOrder) {
    LightScene scene;
    FakeChannel four(4), two(2), nine(9);
    // A plug-in without a channel interface; it must be skipped, like the null entry in the same
    // list.
    PluginBase notAChannel;
    scene.set("channels", ParamItem::list({ParamItem::fromPlugin(&four), ParamItem::fromPlugin(&notAChannel),
                                           ParamItem::fromPlugin(nullptr), ParamItem::fromPlugin(&two)}));
    scene.set("channels_raw", ParamItem::list({ParamItem::fromPlugin(&nine)}));
    scene.set("channels_specular", ParamItem::list({ParamItem::fromPlugin(&two), ParamItem::fromPlugin(&four)}));
    scene.begin();
    // The indices keep the order of the parameter list and are not sorted; the skipped entries
    // leave no gaps.
    EXPECT_EQ(indices(scene.light->channelIndices), (std::vector<int>{4, 2}));
    EXPECT_EQ(indices(scene.light->rawChannelIndices), (std::vector<int>{9}));
    EXPECT_EQ(indices(scene.light->diffuseChannelIndices), (std::vector<int>{}));
    EXPECT_EQ(indices(scene.light->specularChannelIndices), (std::vector<int>{2, 4}));
    // The tables belong to the frame and render: after both have ended they must be empty,
    // although the light itself still exists.
    scene.host.frameEnd();
    scene.host.renderEnd();
    EXPECT_EQ(scene.light->channelIndices.count(), 0);
    EXPECT_EQ(scene.light->rawChannelIndices.count(), 0);
    EXPECT_EQ(scene.light->specularChannelIndices.count(), 0);
}

// Sends a few points through the transform and back, and expects them to return within 1e-5. The
// origin exercises the offsets alone, the other two points the matrix as well.
void expectInverse(const TraceTransform& t, const TraceTransform& inv) {
    const TracePoint probes[] = {TracePoint(0, 0, 0), TracePoint(1, -2, 3), TracePoint(-4, 0.5, 2)};
    for (const TracePoint& p : probes) {
        const TracePoint back = inv.transformPoint(t.transformPoint(p));
        EXPECT_NEAR(back.x, p.x, 1e-5);
        EXPECT_NEAR(back.y, p.y, 1e-5);
        EXPECT_NEAR(back.z, p.z, 1e-5);
    }
}

TEST(LightFrame, InverseTransform) {
    LightScene scene;
    // A quarter turn with axis lengths 2, 1 and 4. Because of the unequal scaling, the transpose
    // of the matrix would not pass for its inverse.
    const Transform placed(Matrix(Vector(0.0f, 2.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 4.0f)),
                           Vector(10.0f, -5.0f, 2.5f));
    scene.set("transform", ParamItem::fromTransform(placed));
    scene.begin();
    expectInverse(scene.light->transform, scene.light->inverseTransform);
}

TEST(LightFrame, SingularTransformHasZeroInverse) {
    // A zero matrix, one with two parallel axes, and one whose inverse would need 1e39, beyond the
    // largest float of about 3.4e38.
    const Matrix singular[] = {Matrix(0.0f),
                               Matrix(Vector(1, 0, 0), Vector(2, 0, 0), Vector(0, 0, 1)),
                               // Not zero, but its inverse would overflow single precision.
                               Matrix(Vector(1e-39f, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1))};
    for (const Matrix& m : singular) {
        // The offset is not zero on purpose: the result must be zero as a whole, with nothing left
        // of the position.
        const TraceTransform inv = invertLightTransform(TraceTransform(Matrix(m), TracePoint(1, 2, 3)));
        EXPECT_EQ(inv, TraceTransform(0));
    }
    // The same rule through a whole frame set-up, for the light's own inverse and for that of each
    // motion sample.
    LightScene scene;
    scene.motionBlur(2);
    scene.set("transform", ParamItem::fromTransform(Transform(Matrix(0.0f), Vector(1, 2, 3))));
    scene.begin();
    EXPECT_EQ(scene.light->inverseTransform, TraceTransform(0));
    EXPECT_EQ(scene.light->sampleInverseTransforms[0], TraceTransform(0));
    EXPECT_EQ(scene.light->sampleInverseTransforms[1], TraceTransform(0));
}

TEST(LightFrame, MotionTransformsAndInverses) {
    LightScene scene;
    scene.motionBlur(3);
    // The renderer's origin offset is subtracted from each sample position: the middle key
    // position (1, 2, 0) becomes (0.5, 2, 0).
    scene.renderer().frame.originOffset = TracePoint(0.5, 0.0, 0.0);
    const Matrix turn(Vector(0.0f, 1.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    scene.setKeys("transform", {{0.0, ParamItem::fromTransform(Transform(turn, Vector(0.0f, 0.0f, 0.0f)))},
                                {1.0, ParamItem::fromTransform(Transform(turn * 2.0f, Vector(2.0f, 4.0f, 0.0f)))}});
    scene.begin();
    const TestPointLight& light = *scene.light;
    ASSERT_EQ(light.motionSamples, 3);
    ASSERT_EQ(light.sampleTransforms.count(), 3);
    const TracePoint positions[3] = {TracePoint(-0.5, 0, 0), TracePoint(0.5, 2, 0), TracePoint(1.5, 4, 0)};
    // The matrix is interpolated entry by entry between the turn and twice the turn, so the middle
    // sample is scaled by 1.5. The numbers used are exact in binary, which is why plain equality
    // works below.
    const float scales[3] = {1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(light.samplePositions[i], positions[i]);
        EXPECT_EQ(light.sampleTransforms[i].offs, positions[i]);
        EXPECT_EQ(light.sampleTransforms[i].m, turn * scales[i]);
        expectInverse(light.sampleTransforms[i], light.sampleInverseTransforms[i]);
    }
}

// Motion blur is on, but a single sample is served by the light's ordinary fields; the count says
// 1 while the tables stay empty.
TEST(LightFrame, OneMotionSampleLeavesTheSampleTablesAlone) {
    LightScene scene;
    scene.motionBlur(1);
    scene.begin();
    EXPECT_EQ(scene.light->motionSamples, 1);
    EXPECT_EQ(scene.light->sampleTransforms.count(), 0);
    EXPECT_EQ(scene.light->samplePositions.count(), 0);
    EXPECT_EQ(scene.light->sampleColors.count(), 0);
}

// The light is switched off by its parameter: mode 0 respects that, mode 2 turns it on regardless.
TEST(LightFrame, RenderModeTwoEnablesEveryLight) {
    for (int mode : {0, 2}) {
        LightScene scene;
        scene.lighting().renderMode = mode;
        scene.set("enabled", ParamItem::fromBool(false));
        scene.begin();
        EXPECT_EQ(scene.light->enabled, mode == 2 ? 1 : 0);
    }
}

}  // namespace
