// BRDFSimbiont and the DarkTree engine: the calls of two frames in order with their arguments,
// and every failure the engine can report (a 0 answer or a throw), with the plug-in's messages,
// what the next frame retries and how hits shade afterwards.
#include <locale.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DarkTreeScene.h"
#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/darktree/DarkTreeEngineInit.h"

namespace {

using namespace QUtils;
using quiltest::DarkTreeScene;

// Level and text of each message in the order reported. Tests compare whole logs, so a missing,
// extra or reordered message fails just as a changed word does.
typedef std::vector<std::pair<int, std::string>> Log;

// Takes whatever the progress object holds at this moment; a test that wants the second frame's
// messages alone calls clearMessages before starting that frame.
Log logOf(DarkTreeScene& s) {
    Log out;
    for (const ProgressCallback::Message& m : s.messages()) out.push_back({m.level, m.text});
    return out;
}

// QUIL_PLUGIN_DIR has to be a macro for a string literal, since the two parts are joined at
// compile time. The path has no trailing slash, which matches what componentFolderOfLibrary
// returns.
const std::string components = QUIL_PLUGIN_DIR "/DTE_Components";

// Names are compared instead of enum values so that a mismatch prints readable text. The
// expectations are non-fatal, so a wrong call still has its handle and text reported. The record's
// number, input and tweaks are left to the caller.
void expectCall(const DteCallRecord& got, DteCall call, DarkTreeHandle handle, const std::string& text,
                const std::string& what) {
    EXPECT_STREQ(dteCallName(got.call), dteCallName(call)) << what;
    EXPECT_EQ(got.handle, handle) << what;
    EXPECT_EQ(got.text, text) << what;
}

// The three pointers must each lead to three floats. Filter size, bump scale and fade are fixed to
// the settings of GoldenCallsOfTwoFrames, so a scene with other settings needs other numbers here:
// the filter is 0.25 * 0.0254 = 0.00635 and the fade (3 - 1) / (5 - 1) = 0.5.
void expectInput(const DarkTreeEvalInput& in, const float* point, const float* normal, const float* view,
                 float frame, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(in.point[i], point[i], 1e-7f) << what;
        EXPECT_NEAR(in.normal[i], normal[i], 1e-6f) << what;
        EXPECT_NEAR(in.view[i], view[i], 1e-6f) << what;
    }
    EXPECT_NEAR(in.filterSize, 0.25f * 0.0254f, 1e-8f) << what;
    EXPECT_EQ(in.bumpScale, 2.0f) << what;
    EXPECT_EQ(in.frame, frame) << what;
    EXPECT_NEAR(in.fade, 0.5f, 1e-6f) << what;
    EXPECT_EQ(in.reserved[0], 0) << what;
    EXPECT_EQ(in.reserved[1], 0) << what;
}

// Each frame is followed in three takes: the calls of its start, those of one hit and those of its
// end. The first frame opens with three engine-wide calls, then both frames run the same five for
// a new instance, so 8 calls are expected and after that 5. An instance lives for one frame.
TEST(SimbiontEngine, GoldenCallsOfTwoFrames) {
    DarkTreeScene s(quiltest::fullMaterial() + "tweak Scale 1\ntweak Tint 5\n");
    ConstFloatTexture scale(0.5f);
    s.set("bump_scale", ParamItem::fromFloat(2.0f));
    s.set("near_camera_dist", ParamItem::fromFloat(1.0f));
    s.set("far_camera_dist", ParamItem::fromFloat(5.0f));
    s.set("tweak_enable_1", ParamItem::fromBool(true));
    s.set("tweak_name_1", ParamItem::fromString("Scale"));
    s.set("tweak_float_1", ParamItem::fromPlugin(&scale));
    s.set("tweak_name_2", ParamItem::fromString("Tint"));  // not enabled: never asked about
    s.host.getRenderer().frame.cameraPos = TracePoint(1.0, 2.0, 3.0);  // 3 from the hit: fade 0.5

    // Compared as a sequence, so reordering the evaluations in the plug-in fails the test even if
    // the same 17 channels are asked for. Bump (21) and opacity (22) lead because a shadow ray
    // stops after these two.
    const std::vector<int> channelOrder = {21, 22, 0, 3, 6, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 5, 15};
    // The hit at (1, 2, 0) scaled by 0.0254 into the engine's units. The view below is the ray
    // direction as it stands, neither scaled nor negated.
    const float point[3] = {0.0254f, 0.0508f, 0.0f};
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    const float view[3] = {0.0f, 0.6f, -0.8f};
    for (int frame = 0; frame < 2; ++frame) {
        const std::string what = "frame " + std::to_string(frame);
        if (frame == 0) {
            s.begin();
        } else {
            // The time given here comes back as the frame number in each evaluation, which is why
            // the second frame expects 2.0.
            s.host.frameBegin(2.0);
        }
        std::vector<DteCallRecord> calls = s.takeCalls();
        const size_t setUp = frame == 0 ? 3 : 0;
        // Fatal, because the indices below would run past the end of a shorter list.
        ASSERT_EQ(calls.size(), setUp + 5) << what;
        if (frame == 0) {
            expectCall(calls[0], DteCall::Initialize, 0, "", what);
            expectCall(calls[1], DteCall::ComponentLibsAdd, 0, components, what);
            expectCall(calls[2], DteCall::ComponentLibsRebuild, 0, "", what);
        }
        // Create is recorded with handle 0, as the instance does not exist until it returns, so
        // the handle is read from the Load that follows and then required of the later calls.
        const DarkTreeHandle h = calls[setUp + 1].handle;
        ASSERT_NE(h, 0) << what;
        expectCall(calls[setUp], DteCall::Create, 0, "", what);
        EXPECT_EQ(calls[setUp].number, 1) << what;
        expectCall(calls[setUp + 1], DteCall::Load, h, s.file.path, what);
        expectCall(calls[setUp + 2], DteCall::Type, h, "", what);
        expectCall(calls[setUp + 3], DteCall::TweakAccessTag, h, "Scale", what);
        expectCall(calls[setUp + 4], DteCall::TweakType, h, "Scale", what);

        MyBSDF* bsdf = s.hit();
        ASSERT_NE(bsdf, nullptr) << what;
        s.release(bsdf);
        calls = s.takeCalls();
        EXPECT_EQ(DarkTreeScene::channels(calls), channelOrder) << what;
        // Goes over each recorded call, not just the evaluations, so an engine call of another
        // kind during a hit or its release does not slip by unchecked.
        for (const DteCallRecord& c : calls) {
            const std::string channel = what + " channel " + std::to_string(c.input.channel);
            EXPECT_EQ(c.handle, h) << channel;
            expectInput(c.input, point, normal, view, frame == 0 ? 0.0f : 2.0f, channel);
            ASSERT_EQ(c.tweaks.size(), 1u) << channel;
            // The test engine numbers tags from 100 in the order of the material's tweak lines,
            // and Scale is the first of them.
            EXPECT_EQ(c.tweaks[0].tag, 100) << channel;
            float value = 0.0f;
            // The record holds the value as raw bytes; copying them out avoids reading a float
            // through a pointer of another type.
            std::memcpy(&value, c.tweaks[0].value, sizeof value);
            EXPECT_EQ(value, 0.5f) << channel;
        }
        s.host.frameEnd();
        calls = s.takeCalls();
        ASSERT_EQ(calls.size(), 1u) << what;
        expectCall(calls[0], DteCall::Destroy, h, "", what);
        EXPECT_EQ(dteTestLiveInstances(), 0) << what;
    }
    s.host.renderEnd();
    // The render was ended by hand through the host, so the scene's flag is cleared before its
    // destructor calls end().
    s.begun = false;
}

// The log of a frame whose engine set-up or load failed at one call.
struct FaultCase {
    DteCall call;
    DteFault fault;
    // Messages up to the failure, without the closing "failed to load" line that the test appends
    // for each case.
    Log log;
    bool retried;  // the next frame sets the engine up again (and then loads the material)
};

// Five calls fail in two ways, ten cases in all. Each case gets a fresh scene, shades one hit as
// opaque red without evaluating a channel, then clears the fault and expects the next frame to
// load the material normally.
TEST(SimbiontEngine, FailuresAreReportedAndRetriedWhereTheyCameBeforeTheRebuild) {
    const int W = ProgressCallback::Warning, S = ProgressCallback::Status, I = ProgressCallback::None;
    const std::string initialised = "DarkTree engine initialized with components from \"" + components + "\"";
    const std::string created = "DarkTree engine instance created";
    auto failed = [](const std::string& file) { return "DarkTree material \"" + file + "\" failed to load.\n"; };
    auto loaded = [](const std::string& file) { return "DarkTree material \"" + file + "\" loaded.\n"; };
    for (DteFault fault : {DteFault::Throw, DteFault::Zero}) {
        // Built anew for each kind of fault, since a Create that throws and a Create that answers
        // 0 are reported with different texts.
        const FaultCase cases[] = {
            {DteCall::Initialize, fault, {{W, "Failed to initialize DarkTree engine\n"}}, true},
            {DteCall::ComponentLibsAdd, fault,
             {{W, "Failed to add DarkTree components from \"" + components + "\"\n"}}, true},
            {DteCall::Create, fault,
             {{I, initialised},
              {W, fault == DteFault::Throw ? "Error creating DarkTree engine instance"
                                            : "Failed to create DarkTree engine instance"}},
             false},
            {DteCall::Load, fault, {{I, initialised}, {I, created}}, false},
            {DteCall::Type, fault, {{I, initialised}, {I, created}}, false},
        };
        for (const FaultCase& c : cases) {
            const std::string what = std::string(dteCallName(c.call)) + (fault == DteFault::Throw ? " throws" : " 0");
            DarkTreeScene s;
            dteTestInject(c.call, c.fault);
            s.begin();
            Log want = c.log;
            // A throw from Load or Type is reported with the text of a throwing Create, although
            // the log already says that the instance was created. An answer of 0 from them adds no
            // line of its own.
            if ((c.call == DteCall::Load || c.call == DteCall::Type) && fault == DteFault::Throw)
                want.push_back({W, "Error creating DarkTree engine instance"});
            want.push_back({W, failed(s.file.path)});
            EXPECT_EQ(logOf(s), want) << what;
            MyBSDF* red = s.hit();
            ASSERT_NE(red, nullptr) << what;
            EXPECT_EQ(red->diffuse.diffuse, Color(1.0f, 0.0f, 0.0f)) << what;
            s.release(red);
            EXPECT_TRUE(DarkTreeScene::channels(s.takeCalls()).empty()) << what;

            s.host.frameEnd();
            // For Load and Type the instance already existed when the call failed, so this checks
            // that a half-loaded one is destroyed too.
            EXPECT_EQ(dteTestLiveInstances(), 0) << what;
            dteTestInject(c.call, DteFault::None);
            // Without this the second log would begin with the messages of the failed frame.
            s.host.getRenderer().getSequenceData()->progress->clearMessages();
            s.host.frameBegin(1.0);
            const std::vector<DteCallRecord> calls = s.takeCalls();
            // The take also covers the frameEnd above. In the retried cases no instance was ever
            // made, so no Destroy comes first and Initialize is the front call.
            EXPECT_EQ(calls.front().call == DteCall::Initialize, c.retried) << what;
            Log next;
            if (c.retried) next.push_back({I, initialised});
            next.push_back({I, created});
            next.push_back({S, loaded(s.file.path)});
            EXPECT_EQ(logOf(s), next) << what;
        }
    }
}

// The rebuild comes after the components were added, and a throw there still leaves the engine
// counted as initialized: the log says so, yet the material fails. The next frame goes straight on
// to Create.
TEST(SimbiontEngine, AThrowingRebuildIsRememberedAndComponentsAreAddedOnce) {
    DarkTreeScene s;
    dteTestInject(DteCall::ComponentLibsRebuild, DteFault::Throw);
    s.begin();
    const std::string initialised = "DarkTree engine initialized with components from \"" + components + "\"";
    const Log want = {{ProgressCallback::None, initialised},
                      {ProgressCallback::Warning, "DarkTree material \"" + s.file.path + "\" failed to load.\n"}};
    EXPECT_EQ(logOf(s), want);
    s.host.frameEnd();
    dteTestInject(DteCall::ComponentLibsRebuild, DteFault::None);
    s.host.frameBegin(1.0);
    int adds = 0, creates = 0;
    // Reads the full record instead of takeCalls, so the counts span both frames. One Create in
    // total also means that the failed frame never got that far.
    for (const DteCallRecord& c : dteTestCalls()) {
        adds += c.call == DteCall::ComponentLibsAdd;
        creates += c.call == DteCall::Create;
    }
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(creates, 1) << "set up once, the engine serves the later frames";
    MyBSDF* loaded = s.hit();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->diffuse.diffuse, Color(0.1f, 0.2f, 0.3f));
    s.release(loaded);
}

// The folder replaces whatever follows the last slash. A library in the root keeps that slash, and
// a bare file name yields a path relative to the current directory.
TEST(SimbiontEngine, ComponentFolderBesideTheLibrary) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/quil/quil_BRDFSimbiont.so", "/usr/lib/quil/DTE_Components"},
        {"/quil_BRDFSimbiont.so", "/DTE_Components"},
        {"quil_BRDFSimbiont.so", "./DTE_Components"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(componentFolderOfLibrary(c.first), c.second) << c.first;
}

// The exception must not leave frameEnd, and the frame must count as over in spite of it: a hit
// asked for afterwards gets no BSDF.
TEST(SimbiontEngine, AThrowingDestroyIsSwallowed) {
    DarkTreeScene s;
    s.begin();
    dteTestInject(DteCall::Destroy, DteFault::Throw);
    s.host.frameEnd();
    EXPECT_EQ(s.bsdfs->newBSDF(s.context(), 0), nullptr);
    dteTestInject(DteCall::Destroy, DteFault::None);
    s.host.renderEnd();
    s.begun = false;
}

// The last two rows give channel 0 as green, so a red hit shows that nothing of a rejected file
// reaches the shading. A kind the plug-in does not take has its own message, apart from a failed
// load.
TEST(SimbiontEngine, FilesThatAreNoMaterialShadeOpaqueRed) {
    struct Row {
        const char* what;
        std::string text;
        const char* message;
    };
    const Row rows[] = {
        {"unreadable file", "no statement of the format\n", "\" failed to load.\n"},
        {"type 0", "type 0\nchannel 0 0 1 0\n", "\" failed to load.\n"},
        {"another kind", "type 7\nchannel 0 0 1 0\n", "\" is of invalid type.\n"},
    };
    for (const Row& r : rows) {
        DarkTreeScene s(r.text);
        s.begin();
        const Log log = logOf(s);
        // Fatal, since back() on an empty log is undefined.
        ASSERT_FALSE(log.empty()) << r.what;
        EXPECT_EQ(log.back(), std::make_pair(int(ProgressCallback::Warning),
                                             "DarkTree material \"" + s.file.path + r.message))
            << r.what;
        // Drops the calls of the load attempt, so that the next take holds those of the hit alone.
        s.takeCalls();
        MyBSDF* red = s.hit();
        ASSERT_NE(red, nullptr) << r.what;
        EXPECT_TRUE(s.takeCalls().empty()) << r.what << ": no engine call at a hit";
        EXPECT_EQ(red->diffuse.diffuse, Color(1.0f, 0.0f, 0.0f)) << r.what;
        EXPECT_EQ(red->getTransparency(s.context()), Color()) << r.what;
        EXPECT_EQ(red->bump.bumpVector, Vector()) << r.what;
        s.release(red);
    }
    DarkTreeScene empty;
    empty.set("file", ParamItem::fromString(""));
    empty.begin();
    EXPECT_EQ(logOf(empty).back().second, "DarkTree material \"\" failed to load.\n");
}

TEST(SimbiontEngine, LoadingLeavesTheProcessAndThreadLocalesAsTheyWere) {
    DarkTreeScene s;
    // A null argument only queries the locale. The answer is copied into a string because a later
    // setlocale call may overwrite the buffer it points to.
    const std::string process = setlocale(LC_ALL, nullptr);
    // Passing 0 likewise returns the thread's locale without changing it. Both are read before
    // begin(), which loads the material.
    const locale_t thread = uselocale(locale_t(0));
    s.begin();
    EXPECT_EQ(setlocale(LC_ALL, nullptr), process);
    EXPECT_EQ(uselocale(locale_t(0)), thread);
}

}  // namespace
