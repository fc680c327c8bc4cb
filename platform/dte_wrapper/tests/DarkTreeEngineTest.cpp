// The stand-in DarkTree engine: what its material files may hold and what they may not, and
// its calls on handles (set-up order, component folders, tweaks, evaluation, destroyed and
// unknown handles).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/dte_wrapper/DarkTreeEngine.h"
#include "platform/dte_wrapper/DarkTreeMaterialFile.h"
#include "platform/dte_wrapper/DarkTreeTestHook.h"

namespace {

// Builds the parser's input from data() and size(), so a zero byte inside the text reaches it, and
// drops the error text because these tests check only the verdict.
bool parse(const std::string& text, dte::MaterialFile& file) {
    std::string error;
    return dte::parseMaterialText(text.data(), text.size(), file, error);
}

// Covers the tolerated forms along with the values: a comment, an empty line and a line ending in
// \r\n all have to pass. Channel 22 has one value but a full three-part gradient, and channel 1,
// which no statement names, must stay undefined.
TEST(DarkTreeFile, ReadsTypeChannelsAndTweaks) {
    dte::MaterialFile file;
    ASSERT_TRUE(parse("# comment\n\ntype 4\r\nchannel 0 0.25 0.5 1\nchannel 22 0.75 linear 1 2 3\ntweak Scale 6\n", file));
    EXPECT_EQ(file.type, 4);
    EXPECT_EQ(file.channels[0].count, 3);
    EXPECT_EQ(file.channels[0].value[2], 1.0f);
    EXPECT_EQ(file.channels[22].count, 1);
    EXPECT_EQ(file.channels[22].gradient[2], 3.0f);
    EXPECT_FALSE(file.channels[1].defined);
    ASSERT_EQ(file.tweakCount, 1);
    EXPECT_EQ(file.tweaks[0].name, "Scale");
    EXPECT_EQ(file.tweaks[0].kind, 6);
}

TEST(DarkTreeFile, RejectsMalformedAndOutOfBoundsInput) {
    // The loop runs to 65, one more than maxTweaks (64), and gives every tweak its own name, T0 to
    // T64, so the count is the only thing wrong with this text.
    const std::string tweaks64 = [] {
        std::string t;
        for (int i = 0; i < 65; ++i) t += "tweak T" + std::to_string(i) + " 1\n";
        return t;
    }();
    // Each row breaks one rule. Channel 64 is the first number past a table of 64, and 1e999
    // overflows a float. The long line is a comment of 2002 characters, so the limit of 1024 holds
    // for comments too. The zero-byte row passes its length of 8 explicitly; without it the string
    // would end at the zero and become the valid "type 4".
    const struct {
        const char* what;
        std::string text;
    } rows[] = {
        {"unknown statement", "colour 1\n"},
        {"channel number past the table", "channel 64 1\n"},
        {"negative channel number", "channel -1 1\n"},
        {"two values", "channel 0 1 2\n"},
        {"not a number", "channel 0 x\n"},
        {"infinite value", "channel 0 1e999\n"},
        {"gradient of two", "channel 0 1 linear 1 2\n"},
        {"type with no number", "type\n"},
        {"line too long", "# " + std::string(2000, 'x') + "\n"},
        {"zero byte", std::string("type 4\0\n", 8)},
        {"tweak name too long", "tweak " + std::string(300, 'n') + " 1\n"},
        {"too many tweaks", tweaks64},
        {"too many words", "channel 0 1 2 3 linear 1 2 3 4\n"},
    };
    // Every row gets a fresh file, so nothing a failed parse left behind can affect the next row.
    for (const auto& r : rows) {
        dte::MaterialFile file;
        EXPECT_FALSE(parse(r.text, file)) << r.what;
    }
    dte::MaterialFile file;
    std::string error;
    EXPECT_FALSE(dte::loadMaterialFile("/nonexistent/material.dsts", file, error));
    EXPECT_FALSE(dte::loadMaterialFile("", file, error));
}

// The engine and its hook keep their state for the whole process, so it is reset on both sides of
// each test. Otherwise an initialised engine, a fault or a live instance would leak into the next
// test.
struct DarkTreeEngine : ::testing::Test {
    void SetUp() override { dteTestReset(); }
    void TearDown() override { dteTestReset(); }
};

TEST_F(DarkTreeEngine, ComponentFoldersMustExistAndInstancesNeedAnInitialisedEngine) {
    // This must come before dteInitialize: the same call with a valid thread count is refused only
    // because the engine is not set up yet.
    EXPECT_EQ(dteCreate(1, 0), 0) << "before dteInitialize";
    EXPECT_TRUE(dteInitialize());
    EXPECT_FALSE(dteComponentLibsAdd("/nonexistent/DTE_Components"));
    EXPECT_FALSE(dteComponentLibsAdd(nullptr));
    EXPECT_TRUE(dteComponentLibsAdd("/tmp"));
    dteComponentLibsRebuild();
    EXPECT_EQ(dteCreate(0, 0), 0) << "no render thread";
    const DarkTreeHandle h = dteCreate(4, 0);
    EXPECT_NE(h, 0);
    EXPECT_EQ(dteType(h), DTE_TYPE_NONE) << "nothing loaded";
    EXPECT_EQ(dteTestLiveInstances(), 1);
    dteDestroy(h);
    // A repeated destroy and an unknown handle must both be ignored. The live count has to end at
    // 0 and not drop below it.
    dteDestroy(h);
    dteDestroy(12345);
    EXPECT_EQ(dteTestLiveInstances(), 0);
}

TEST_F(DarkTreeEngine, EvaluatesChannelsOfALoadedMaterial) {
    // mkstemp overwrites the X characters with the name it picked, so this has to be a writable
    // array.
    char name[] = "/tmp/dte_engine_XXXXXX";
    const int fd = mkstemp(name);
    const std::string text = "type 4\nchannel 0 0.1 0.2 0.3 linear 1 0 0\nchannel 3 0.5\ntweak Scale 1\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    ASSERT_TRUE(dteInitialize());
    const DarkTreeHandle h = dteCreate(1, 0);
    EXPECT_EQ(dteLoad(h, name), 1);
    // The file is gone before the first query, so everything below must be answered from what
    // dteLoad read.
    std::remove(name);
    EXPECT_EQ(dteType(h), DTE_TYPE_MATERIAL);
    EXPECT_EQ(dteTweak_AccessTag(h, "Scale"), 100);
    EXPECT_EQ(dteTweak_Type(h, "Scale"), DTE_TWEAK_FLOAT);
    // An unknown tweak is reported differently by the two calls: -1 as a tag, but 0 as a type.
    EXPECT_EQ(dteTweak_AccessTag(h, "Other"), -1);
    EXPECT_EQ(dteTweak_Type(h, "Other"), 0);

    DarkTreeEvalInput in = {};
    in.point[0] = 2.0f;
    // Starts at 9, a value no channel yields here, so the results checked next must have been
    // written by the call. With x = 2 and a gradient of 1 in x, channel 0 gives 0.1 + 2 = 2.1 and
    // 0.3 + 2 = 2.3.
    float out[3] = {9.0f, 9.0f, 9.0f};
    in.channel = 0;
    dteEvaluate(out, h, &in, nullptr, 0);
    EXPECT_FLOAT_EQ(out[0], 2.1f);
    EXPECT_FLOAT_EQ(out[2], 2.3f);
    in.channel = 3;
    dteEvaluate(out, h, &in, nullptr, 0);
    EXPECT_EQ(out[0], 0.5f);
    // Three ways to have no channel: 7 is within the table but undefined, -1 lies below it and 64
    // just past it. Resetting out[0] to 9 each time shows that the 0 is really written.
    for (int channel : {7, -1, 64}) {
        in.channel = channel;
        out[0] = 9.0f;
        dteEvaluate(out, h, &in, nullptr, 0);
        EXPECT_EQ(out[0], 0.0f) << "channel " << channel;
    }
    in.channel = 3;
    dteEvaluate(out, h + 1, &in, nullptr, 0);
    EXPECT_EQ(out[0], 0.0f) << "unknown handle";
    dteDestroy(h);
}

TEST_F(DarkTreeEngine, HookRecordsCallsAndInjectsFaults) {
    dteTestRecord(true);
    dteTestInject(DteCall::Initialize, DteFault::Zero);
    EXPECT_FALSE(dteInitialize());
    // A new fault replaces the one set before, so no reset is needed between the steps.
    dteTestInject(DteCall::Initialize, DteFault::Throw);
    EXPECT_THROW(dteInitialize(), std::exception);
    dteTestInject(DteCall::Initialize, DteFault::None);
    EXPECT_TRUE(dteInitialize());
    const std::vector<DteCallRecord> calls = dteTestCalls();
    // Faulted calls are recorded as well: one that answered 0, one that threw and one that worked
    // make 3.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_STREQ(dteCallName(calls[2].call), "dteInitialize");
}

}  // namespace
