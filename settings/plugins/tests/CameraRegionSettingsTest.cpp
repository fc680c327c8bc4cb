// Camera, depth of field, motion blur, default displacement, render regions, render channels
// and units settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "SettingsTestSupport.h"
#include "qutils/GISettingsRecords.h"
#include "qutils/MotionBlurInfo.h"
#include "qutils/QuilRenderer.h"
#include "qutils/RenderRegions.h"
#include "qutils/SetupForProjection.h"

namespace camerasettingstest {

using namespace settingstest;

using Values = std::vector<std::pair<const char*, ParamItem>>;

// Checks that scene parameters arrive in the sequence data, the frame data and the attached
// records. Each test loads a plug-in by name, sets parameters through the short value makers, runs
// the start of a render and a frame, and compares the fields. Starting values that differ from the
// expected ones show whether a field was written or left alone. Records attached by a test are
// local objects, which it detaches again before it ends.
ParamItem i(int v) { return ParamItem::fromInt(v); }
ParamItem f(float v) { return ParamItem::fromFloat(v); }
ParamItem b(bool v) { return ParamItem::fromBool(v); }

// The parameters go in before renderBegin because the plug-ins cache them at sequence start.
// frameBegin follows so that the fields of the frame data are filled too. An empty list just runs
// the two calls with the defaults or with what the test set earlier.
void setUp(LoadedSettings& settings, const Values& values) {
    for (const auto& [name, value] : values) settings.set(name, value);
    settings.renderBegin();
    settings.frameBegin();
}

// Gathers the frame's camera fields other than fov into one vector for a single comparison. The
// auto-fit flag becomes 0.0 or 1.0 so that it fits among the floats.
std::vector<float> cameraShape(const QuilFrameData& frame) {
    return {frame.cylinderHeight, float(frame.fishEyeAutoFit), frame.fishEyeDist, frame.fishEyeCurve};
}

// Leaves out fov, which each test adds for itself because it follows a rule of its own.
const Values cameraValues = {{"type", i(5)}, {"height", f(120.0f)}, {"dist", f(3.5f)}, {"auto_fit", b(false)},
                             {"curve", f(0.25f)}};

// The float values, such as 3.5 and 0.25, are exact in binary, so comparing with == is sound.
TEST(SettingsCamera, EveryParameterReachesItsField) {
    LoadedSettings c("SettingsCamera");
    Values values = cameraValues;
    values.push_back({"fov", f(1.25f)});
    setUp(c, values);
    EXPECT_EQ(c.sequence().cameraType, 5);
    EXPECT_EQ(cameraShape(c.frame()), (std::vector<float>{120.0f, 0.0f, 3.5f, 0.25f}));
    EXPECT_EQ(c.frame().fov, 1.25f);
}

// Pins down when fov overwrites the frame's value: it must have been given by the scene and be
// zero or more.
TEST(SettingsCamera, OnlyAGivenNonNegativeFieldOfViewIsWritten) {
    // Differs from each fov tried below and from the default, so an unwanted write would show.
    const float before = 0.5f;
    struct Case {
        bool given;
        float fov, expected;
    };
    // Zero is the boundary and is written. NaN must be rejected as well, and since every ordering
    // comparison with NaN is false, a test for fov < 0 alone would let it through. The last case
    // gives no fov, so its 0.0 is unused and the frame keeps 0.5.
    for (const Case& k : {Case{true, -1.0f, before}, Case{true, std::numeric_limits<float>::quiet_NaN(), before},
                          Case{true, 0.0f, 0.0f}, Case{false, 0.0f, before}}) {
        LoadedSettings c("SettingsCamera");
        if (k.given) c.set("fov", f(k.fov));
        // Set before setUp, because the plug-in's write, if there is one, happens in there.
        c.frame().fov = before;
        setUp(c, {});
        EXPECT_EQ(c.frame().fov, k.expected) << k.given << " " << k.fov;
    }
    // The default, π/4 in floats, is what the cache holds when the scene gives none.
    LoadedSettings c("SettingsCamera");
    // Read from the descriptor, since the frame does not reveal a default that is never written to
    // it.
    auto* desc = static_cast<QuilPluginDesc*>(c.plugin->getPluginDesc())->getParameterDesc();
    EXPECT_EQ(desc->getParamDesc(desc->findParam("fov"))->getFloatDefault(), 0.7853982f);
}

// With dont_affect_settings on, the render's own data stays untouched, while the projection
// interface still fills whatever data it is handed.
TEST(SettingsCamera, DontAffectSettingsLeavesTheRenderButNotTheProjection) {
    LoadedSettings c("SettingsCamera");
    c.frame().fov = 0.5f;
    // Any number other than the 5 in cameraValues would do; finding 2 afterwards proves that the
    // type was not written.
    c.sequence().cameraType = 2;
    Values values = cameraValues;
    values.push_back({"fov", f(1.0f)});
    values.push_back({"dont_affect_settings", b(true)});
    setUp(c, values);
    EXPECT_EQ(c.sequence().cameraType, 2);
    EXPECT_EQ(c.frame().fov, 0.5f);
    // A freshly built QuilFrameData serves as the untouched reference for the four shape fields.
    EXPECT_EQ(cameraShape(c.frame()), cameraShape(QuilFrameData()));

    // The static_cast keeps a null pointer null, so the assertion below stops the test before the
    // pointer is used.
    auto* projection = static_cast<QuilSetupForProjectionInterface*>(c.plugin->getInterface(2008062302));
    ASSERT_NE(projection, nullptr);
    EXPECT_STREQ(projection->getInterfaceName(), "EXT_QUIL_SETUP_FOR_PROJECTION");
    EXPECT_EQ(projection->getPlugin(), c.plugin);
    EXPECT_EQ(projection->getInterfaceID(), 2008062302u);
    // Separate objects, so what the interface writes cannot be confused with the render's data
    // checked above.
    QuilSequenceData ownSequence;
    QuilFrameData ownFrame;
    // No new renderBegin is needed: the interface delivers the values set before setUp, type 5 and
    // fov 1.0, although the flag is still on.
    projection->setupSequenceData(&ownSequence);
    projection->setupFrameData(&ownFrame);
    EXPECT_EQ(ownSequence.cameraType, 5);
    EXPECT_EQ(ownFrame.fov, 1.0f);
    EXPECT_EQ(cameraShape(ownFrame), (std::vector<float>{120.0f, 0.0f, 3.5f, 0.25f}));
    EXPECT_NE(c.plugin->getInterface(0x77770010), nullptr);
    EXPECT_NE(c.plugin->getInterface(0x7776FFFF), nullptr);
    // The same id with bit 32 set. If the id were cut to 32 bits on the way it would equal
    // 2008062302 and match, so null shows that the full width is compared.
    EXPECT_EQ(c.plugin->getInterface(2008062302ull | (1ull << 32)), nullptr);
}

// The settings are split: switches, subdivs, bias and anisotropy go to the sequence data, while
// focal distance, aperture and blade rotation go to the frame data.
TEST(SettingsCameraDof, SequenceAndFrameFields) {
    LoadedSettings d("SettingsCameraDof");
    setUp(d, {{"on", b(true)}, {"aperture", f(2.5f)}, {"center_bias", f(0.3f)}, {"focal_dist", f(150.0f)},
              {"sides_on", b(true)}, {"sides_num", i(7)}, {"rotation", f(0.4f)}, {"anisotropy", f(-0.2f)},
              {"subdivs", i(16)}});
    const QuilSequenceData::DepthOfField& s = d.sequence().dof;
    // The flags are compared as ints, so true has to arrive as 1.
    EXPECT_EQ((std::vector<int>{s.on, s.subdivs, s.bladesOn, s.bladeCount}), (std::vector<int>{1, 16, 1, 7}));
    EXPECT_EQ(s.centerBias, 0.3f);
    EXPECT_EQ(s.anisotropy, -0.2f);
    EXPECT_EQ(d.frame().focalDistance, 150.0f);
    EXPECT_EQ(d.frame().aperture, 2.5f);
    EXPECT_EQ(d.frame().bladeRotation, 0.4f);
}

// One plug-in fills three places: the motionBlur block, the camera record and the MotionBlurInfo
// record.
TEST(SettingsMotionBlur, EveryParameterReachesItsFieldAndRecords) {
    LoadedSettings m("SettingsMotionBlur");
    CameraMotionBlurRecord camera;
    MotionBlurInfo info;
    // The records are declared after m and so are destroyed before it. That is why they are
    // removed at the end; otherwise the sequence would hold pointers to dead objects.
    m.sequence().addInterface(&camera, 0);
    m.sequence().addInterface(&info, 0);
    // Three fields that no parameter sets. Their distinct values 1, 2 and 3 must come through
    // setUp unchanged.
    m.sequence().motionBlur.coreBlurState = 1;
    m.sequence().motionBlur.coreSampleState = 2;
    m.sequence().motionBlur.coreIntervalState = 3;
    setUp(m, {{"on", b(true)}, {"geom_samples", i(4)}, {"low_samples", i(2)}, {"duration", f(0.5f)},
              {"subdivs", i(3)}, {"bias", f(0.1f)}, {"shutter_efficiency", f(0.7f)}, {"interval_center", f(0.2f)},
              {"camera_motion_blur", b(false)}});
    const QuilSequenceData::MotionBlur& s = m.sequence().motionBlur;
    // The 3 appears twice because the single subdivs parameter fills both subdivs and subdivsCopy.
    EXPECT_EQ((std::vector<int>{s.on, s.geomSamples, s.coreBlurState, s.subdivs, s.subdivsCopy, s.coreSampleState,
                                s.lowSamples, s.coreIntervalState}),
              (std::vector<int>{1, 4, 1, 3, 3, 2, 2, 3}));
    EXPECT_EQ((std::vector<float>{s.duration, s.intervalCenter, s.bias}), (std::vector<float>{0.5f, 0.2f, 0.1f}));
    EXPECT_EQ(camera.cameraMotionBlur, 0);
    EXPECT_EQ(info.shutterEfficiency, 0.7f);
    m.sequence().removeInterface(&info);
    m.sequence().removeInterface(&camera);
}

// The two records are independent: with only MotionBlurInfo attached, the efficiency still arrives
// and no message is printed about the absent camera record.
TEST(SettingsMotionBlur, ShutterEfficiencyWithoutTheCameraRecord) {
    LoadedSettings m("SettingsMotionBlur");
    MotionBlurInfo info;
    m.sequence().addInterface(&info, 0);
    setUp(m, {{"shutter_efficiency", f(0.4f)}});
    EXPECT_EQ(getShutterEfficiency(&m.sequence()), 0.4f);
    EXPECT_TRUE(m.messages().empty());
    m.sequence().removeInterface(&info);
}

TEST(SettingsDefaultDisplacement, PublishesTheScenesBlock) {
    LoadedSettings d("SettingsDefaultDisplacement");
    // Nothing is published merely by loading the plug-in; the block becomes visible during setUp.
    EXPECT_EQ(getDefaultDisplacementSettings(&d.sequence()), nullptr);
    setUp(d, {{"override_on", b(false)}, {"edgeLength", f(2.0f)}, {"viewDependent", b(false)},
              {"maxSubdivs", i(64)}, {"tightBounds", b(false)}, {"amount", f(0.5f)}, {"relative", b(true)}});
    const DefaultDisplacementSettings* s = getDefaultDisplacementSettings(&d.sequence());
    // Compares addresses: what is published must be the sequence's own block, not a copy of it.
    ASSERT_EQ(s, &d.sequence().defaultDisplacement);
    EXPECT_EQ((std::vector<int>{s->overrideOn, s->viewDependent, s->maxSubdivs, s->tightBounds, s->relative}),
              (std::vector<int>{0, 0, 64, 0, 1}));
    EXPECT_EQ(s->edgeLength, 2.0f);
    EXPECT_EQ(s->amount, 0.5f);
    // A second sequence publishes it once.
    d.renderEnd();
    d.renderBegin();
    // After two renderBegin calls one removal must be enough. A second entry for the same block
    // would still be found by the lookup below.
    d.sequence().removeInterface(&d.sequence().defaultDisplacement);
    EXPECT_EQ(getDefaultDisplacementSettings(&d.sequence()), nullptr);
}

TEST(SettingsRegionsGenerator, HandsTheCoreTheGeneratorOfItsSequenceType) {
    struct Case {
        int seqtype;
        const char* name;  // null: no generator
    };
    // Covers the six types, then 9 and -1 as numbers above and below the range, for which the
    // pointer must be null.
    for (const Case& c : {Case{0, "Top->Bottom"}, Case{1, "Left->Right"}, Case{2, "Checker"}, Case{3, "Spiral"},
                          Case{4, "Triangulation"}, Case{5, "Hilbert curve"}, Case{9, nullptr}, Case{-1, nullptr}}) {
        LoadedSettings r("SettingsRegionsGenerator");
        setUp(r, {{"xc", i(32)}, {"yc", i(16)}, {"xymeans", i(1)}, {"seqtype", i(c.seqtype)}, {"reverse", b(true)}});
        const QuilSequenceData::Regions& s = r.sequence().regions;
        // Checked before the generator, since seqtype is copied as given even when it names none.
        EXPECT_EQ((std::vector<int>{s.xc, s.yc, s.xymeans, s.seqtype, s.reverse}),
                  (std::vector<int>{32, 16, 1, c.seqtype, 1}));
        RegsGen* generator = r.sequence().regionGenerator;
        if (!c.name) {
            EXPECT_EQ(generator, nullptr) << c.seqtype;
            // The remaining checks call through the generator and cannot run on null.
            continue;
        }
        ASSERT_NE(generator, nullptr) << c.seqtype;
        EXPECT_EQ(generator->getType(), c.seqtype);
        // Zero-filled and longer than the longest name, the 13 letters of "Triangulation", so the
        // text is terminated whether or not getName adds a zero.
        char name[32] = {};
        generator->getName(name, sizeof name);
        EXPECT_STREQ(name, c.name);
        // The plug-in still owns the generator after this; only the sequence's pointer to it has
        // to be gone.
        r.renderEnd();
        EXPECT_EQ(r.sequence().regionGenerator, nullptr);
    }
}

// Runs the generator that the default seqtype 4 selects, then checks on another one that getName
// respects its size limit.
TEST(SettingsRegionsGenerator, TheDefaultGeneratorIsUsableAndNamesWithoutOverrunning) {
    LoadedSettings r("SettingsRegionsGenerator");
    setUp(r, {});
    RegsGen* triangle = r.sequence().regionGenerator;
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->getType(), 4);
    ASSERT_EQ(triangle->init(0, 0, 96, 96, 48, 48, 0), 0);
    // The calls run in the order init, arrange, reset, next, so that the first region is asked for
    // only once the generator has been prepared.
    triangle->arrange();
    triangle->reset(0);
    // Starts at -1 so that the 0 expected below must have been written by next.
    int index = -1;
    EXPECT_NE(triangle->next(index), nullptr);
    EXPECT_EQ(index, 0);

    // The new seqtype takes effect only when the next renderBegin caches it, so the first render
    // is ended and a second one started on the same plug-in.
    r.renderEnd();
    r.set("seqtype", i(5));
    r.renderBegin();
    char name[8];
    // Marks all eight bytes, so that a write past the limit of 4 would replace a '#'.
    std::memset(name, '#', sizeof name);
    r.sequence().regionGenerator->getName(name, 4);
    // The four letters use up the limit and leave no room for a terminating zero, hence the string
    // is built with an explicit length of 8.
    EXPECT_EQ(std::string(name, sizeof name), "Hilb####");
}

TEST(SettingsRenderChannels, UnfilteredFragmentMethod) {
    LoadedSettings c("SettingsRenderChannels");
    // Uses 1 because the default is 0 and would prove nothing.
    setUp(c, {{"unfiltered_fragment_method", i(1)}});
    EXPECT_EQ(c.sequence().unfilteredFragmentMethod, 1);
}

TEST(SettingsUnitsInfo, FillsTheUnitsRecord) {
    LoadedSettings u("SettingsUnitsInfo");
    // The starting 7.0 matches none of the scales set below, so a scale that was skipped would be
    // noticed.
    UnitsInfo units(7.0, 7.0);
    u.sequence().addInterface(&units, 0);
    setUp(u, {{"meters_scale", f(0.01f)}, {"photometric_scale", f(0.5f)},
              {"scene_upDir", ParamItem::fromVector(Vector(0.0f, 1.0f, 0.0f))}, {"seconds_scale", f(0.04f)}});
    EXPECT_EQ(units.metersScale, double(0.01f)) << "widened from the float";
    // 0.5 is the same number in float and double, so it needs no cast, unlike 0.01 above.
    EXPECT_EQ(units.photometricScale, 0.5);
    EXPECT_EQ(units.upDir, Vector(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(units.secondsScale, 0.04f);
    EXPECT_TRUE(u.messages().empty());
    u.sequence().removeInterface(&units);
}

// No units record is attached, which takes setupSequenceData down its early return.
TEST(SettingsUnitsInfo, WithoutTheRecordOnlyTheMessage) {
    LoadedSettings u("SettingsUnitsInfo");
    setUp(u, {{"meters_scale", f(0.01f)}});
    // Comparing the whole list also proves that the message appears exactly once over renderBegin
    // and frameBegin.
    EXPECT_EQ(u.messages(), std::vector<std::string>{"[SettingsUnitsInfo] Cannot get EXT_SDATA_UNITSINFO interface.\n"});
    // The plug-in does not create a record of its own to make up for the absent one.
    EXPECT_EQ(getUnitsInfo(&u.sequence()), nullptr);
}

}  // namespace camerasettingstest
