// SettingsOutput as the core drives it: the output-options record, the frame list, the
// render-element naming, the frame stamp and the frame's image and region sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace settingstest;

// SettingsOutput with an output-options record in the sequence data, whose writer offers the
// naming interface.
struct OutputScene : LoadedSettings {
    // The base is constructed first, so the sequence data exists when the body lists the record.
    // The plug-in reads the record during renderBegin, and tests may still change it before that.
    OutputScene() : LoadedSettings("SettingsOutput"), writer({RenderElementNaming::ID}) {
        sequence().addInterface(&record, 0);
        record.imageWriter = writer.handle();
    }
    ~OutputScene() { sequence().removeInterface(&record); }
    // Copies the record's raw array into a vector, so lists can be compared by content. A count of
    // 0 gives an empty vector.
    std::vector<int> frames() const { return std::vector<int>(record.frames, record.frames + record.frameCount); }
    // Looks the stamp up anew at each call and gives null when none is listed. Tests can thus
    // follow it as the plug-in adds and removes it, without holding an old pointer.
    SequenceDataFrameStamp* stamp() {
        return static_cast<SequenceDataFrameStamp*>(sequence().getInterface(SequenceDataFrameStamp::ID));
    }

    OutputOptions record;
    RecordingImageWriter writer;
};

// Both ends belong to the interval: 10 to 12 stands for the frames 10, 11 and 12.
ParamItem interval(int start, int end) { return ParamItem::list({ParamItem::fromInt(start), ParamItem::fromInt(end)}); }

// The values end up in three places: the animation range in the sequence data, the bulk of them in
// the output-options record, and padding, separator and folder switch in the writer's naming
// interface as well.
TEST(SettingsOutput, EveryParameterReachesItsField) {
    OutputScene s;
    // The starting flags hold one bit to keep and one to clear: NO_ALPHA must go because
    // img_noAlpha is false. The plug-in therefore has to change its own bits one by one and may
    // not assign the whole word.
    s.record.flags = 0x100 | OutputOptions::NO_ALPHA;  // the core's bit stays
    s.set("img_width", ParamItem::fromInt(1920));
    s.set("img_height", ParamItem::fromInt(1080));
    s.set("img_pixelAspect", ParamItem::fromFloat(1.5f));
    s.set("img_file", ParamItem::fromString("shot.exr"));
    s.set("img_dir", ParamItem::fromString("/out"));
    s.set("img_file_needFrameNumber", ParamItem::fromBool(true));
    s.set("img_separateAlpha", ParamItem::fromBool(true));
    s.set("img_noAlpha", ParamItem::fromBool(false));
    s.set("img_rawFile", ParamItem::fromBool(true));
    s.set("img_rawFileVFB", ParamItem::fromInt(2));
    s.set("anim_start", ParamItem::fromDouble(2.5));
    s.set("anim_end", ParamItem::fromDouble(7.25));
    s.set("anim_frame_padding", ParamItem::fromInt(6));
    s.set("anim_renumber_on", ParamItem::fromBool(true));
    s.set("anim_renumber_start", ParamItem::fromFloat(100.0f));
    s.set("anim_renumber_step", ParamItem::fromFloat(2.0f));
    s.set("anim_ren_frame_start", ParamItem::fromFloat(3.0f));
    s.set("frame_start", ParamItem::fromInt(11));
    s.set("frames_per_second", ParamItem::fromFloat(24.0f));
    s.set("relements_separateFolders", ParamItem::fromBool(true));
    s.set("relements_divider", ParamItem::fromString("-x"));
    s.renderBegin();

    EXPECT_EQ(s.sequence().animStart, 2.5);
    EXPECT_EQ(s.sequence().animEnd, 7.25);
    const OutputOptions& r = s.record;
    EXPECT_EQ(r.imgWidth, 1920);
    EXPECT_EQ(r.imgHeight, 1080);
    EXPECT_EQ(r.pixelAspect, 1.5f);
    EXPECT_EQ(r.frameStart, 11);
    EXPECT_EQ(r.framesPerSecond, 24.0f);
    EXPECT_EQ(r.framePadding, 6);
    EXPECT_EQ(r.renumberOn, 1);
    EXPECT_EQ(r.renumberStart, 100.0f);
    EXPECT_EQ(r.renumberStep, 2.0f);
    EXPECT_EQ(r.renumberFirstFrame, 3.0f);
    EXPECT_EQ(r.flags, 0x100 | OutputOptions::FRAME_NUMBER_IN_NAME);
    EXPECT_EQ(r.rawFile, 1);
    EXPECT_EQ(r.rawFileVFB, 2);
    EXPECT_STREQ(r.fileName, "shot.exr");
    EXPECT_STREQ(r.folder, "/out");
    // Only the first character of the divider "-x" is handed on. The folder switch arrives as 1,
    // and the three calls come in this order.
    EXPECT_EQ(s.writer.calls, (std::vector<std::string>{"naming.padding 6", "naming.separator -", "naming.folders 1"}));
}

// Read together, the cases give the bits: 2 is set while separate alpha is off, 4 follows the
// frame-number switch and 8 the no-alpha switch. For example, off, on, on gives 2 + 4 + 8 = 14,
// and on, on, off gives 8. The seed 0x40 stays in each case.
TEST(SettingsOutput, FlagsFollowTheAlphaAndFrameNumberSwitches) {
    struct Case {
        bool separateAlpha, noAlpha, needFrameNumber;
        int flags;
    };
    for (const Case& c : {Case{false, false, false, 2}, Case{true, false, false, 0}, Case{false, true, true, 2 | 4 | 8},
                          Case{true, true, false, 8}}) {
        OutputScene s;
        s.record.flags = 0x40;
        s.set("img_separateAlpha", ParamItem::fromBool(c.separateAlpha));
        s.set("img_noAlpha", ParamItem::fromBool(c.noAlpha));
        s.set("img_file_needFrameNumber", ParamItem::fromBool(c.needFrameNumber));
        s.renderBegin();
        EXPECT_EQ(s.record.flags, 0x40 | c.flags) << c.separateAlpha << c.noAlpha << c.needFrameNumber;
    }
}

// The frame list takes integers and two-integer lists in any mix. Bad elements are dropped one by
// one with a common message, while a list that is too long is refused as a whole.
TEST(SettingsOutput, FrameListsExpandIntervalsAndRefuseRunawayOnes) {
    const std::string refusal = "[SettingsOutput] The frame list holds more than 1000000 frames; it is ignored.\n";
    const std::string skip =
        "[SettingsOutput] Elements of the frame list that are neither an integer nor a list of two integers are "
        "skipped.\n";
    // A NaN compares unequal even to itself and cannot be converted to an int, so it has to be
    // recognised before the conversion.
    const ParamItem nan = ParamItem::fromFloat(std::numeric_limits<float>::quiet_NaN());
    struct Case {
        const char* what;
        std::vector<ParamItem> list;
        std::vector<int> frames;  // empty: the record keeps its earlier list
        std::vector<std::string> messages;
    };
    // Two rows guard the arithmetic. With an interval ending at INT_MAX, an int counter stepped
    // past the end would overflow. The interval from 0 to INT_MAX holds 2147483648 frames, one
    // more than an int can count, and its refusal also drops the valid frame 1 before it. In the
    // last row 2.5, 1e10, NaN, the bool and the malformed lists are skipped, leaving 5, 10, 11 and
    // 2.
    const std::vector<Case> cases = {
        {"frames and an interval", {ParamItem::fromInt(5), interval(10, 12), ParamItem::fromInt(20)}, {5, 10, 11, 12, 20}, {}},
        {"an empty interval", {interval(12, 10), ParamItem::fromInt(3)}, {3}, {}},
        {"an empty list", {}, {}, {}},
        {"only empty intervals", {interval(1, 0)}, {}, {}},
        {"an interval up to the last int", {interval(INT_MAX - 2, INT_MAX)}, {INT_MAX - 2, INT_MAX - 1, INT_MAX}, {}},
        {"an interval of two billion frames", {ParamItem::fromInt(1), interval(0, INT_MAX)}, {}, {refusal}},
        {"whole numbers written as floats",
         {ParamItem::fromFloat(4.0f), ParamItem::list({ParamItem::fromDouble(6.0), ParamItem::fromInt(7)})},
         {4, 6, 7},
         {}},
        {"only elements that are neither", {ParamItem::list({}), ParamItem::fromString("abc")}, {}, {skip}},
        {"every kind at once, one message",
         {ParamItem::fromInt(5), ParamItem::fromString("abc"), interval(10, 11), ParamItem::list({}),
          ParamItem::list({ParamItem::fromInt(7)}), ParamItem::list({ParamItem::fromInt(1), interval(2, 3)}),
          ParamItem::fromFloat(2.5f), ParamItem::fromDouble(1e10), nan, ParamItem::fromBool(true),
          ParamItem::list({ParamItem::fromInt(8), nan}), ParamItem::fromInt(2)},
         {5, 10, 11, 2},
         {skip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputScene s;
        // An earlier list of two frames is put into the record, so that "nothing usable was given"
        // can be told from "the list was emptied".
        int* earlier = s.record.replaceFrames(2);
        earlier[0] = 7;
        earlier[1] = 8;
        s.set("frames", ParamItem::list(c.list));
        s.renderBegin();
        // An empty expectation means that 7 and 8 must still be there. This covers the empty list
        // and the empty intervals, which pass without a message, as well as the refused and the
        // wholly skipped lists.
        EXPECT_EQ(s.frames(), (c.frames.empty() ? std::vector<int>{7, 8} : c.frames));
        EXPECT_EQ(s.messages(), c.messages);
    }
    // Here the parameter is not set at all, and the frame the record already held stays.
    OutputScene unset;
    unset.record.replaceFrames(1)[0] = 9;
    unset.renderBegin();
    EXPECT_EQ(unset.frames(), std::vector<int>{9});
}

// The naming call takes one character. "__" gives "_", and an empty divider falls back to the same
// dot as one that was not given.
TEST(SettingsOutput, SeparatorIsTheDividersFirstCharacterOrADot) {
    struct Case {
        const char* divider;  // null: not given (default ".")
        const char* call;
    };
    for (const Case& c : {Case{"", "naming.separator ."}, Case{"__", "naming.separator _"},
                          Case{nullptr, "naming.separator ."}}) {
        OutputScene s;
        if (c.divider) s.set("relements_divider", ParamItem::fromString(c.divider));
        s.renderBegin();
        // The separator is the second of the three naming calls, so the count is asserted before
        // the log is indexed.
        ASSERT_EQ(s.writer.calls.size(), 3u);
        EXPECT_EQ(s.writer.calls[1], c.call);
    }
}

// Three ways to have no naming interface: a writer that does not offer it, a handle without an
// owner, and no writer. Unlike the image-format plug-ins, this one logs nothing, as an output
// without naming support is a normal case here.
TEST(SettingsOutput, NamingIsSkippedQuietlyWithoutAWriterOrItsInterface) {
    OutputScene noNaming;
    RecordingImageWriter plain;
    // This replaces the scene's own writer, so the log that matters for this case is the one of
    // plain, checked after the loop.
    noNaming.record.imageWriter = plain.handle();
    noNaming.renderBegin();
    OutputScene ownerless;
    ownerless.record.imageWriter = ownerless.writer.handle(false);
    ownerless.renderBegin();
    OutputScene noWriter;
    noWriter.record.imageWriter = nullptr;
    noWriter.renderBegin();
    for (OutputScene* s : {&noNaming, &ownerless, &noWriter}) {
        EXPECT_TRUE(s->writer.calls.empty());
        EXPECT_TRUE(s->messages().empty());
    }
    EXPECT_TRUE(plain.calls.empty());
}

// Without the record the plug-in logs one message but must not return early: the animation range
// and the frame stamp live in the sequence data and do not depend on the record.
TEST(SettingsOutput, MissingRecordIsReportedAndRangeAndStampAreStillWritten) {
    LoadedSettings s("SettingsOutput");
    s.set("anim_end", ParamItem::fromDouble(5.0));
    s.set("frame_stamp_text", ParamItem::fromString("shot %frame"));
    s.set("frame_stamp_enabled", ParamItem::fromBool(true));
    s.renderBegin();
    EXPECT_EQ(s.messages(), std::vector<std::string>{"[SettingsOutput] Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n"});
    EXPECT_EQ(s.sequence().animEnd, 5.0);
    auto* stamp = static_cast<SequenceDataFrameStamp*>(s.sequence().getInterface(SequenceDataFrameStamp::ID));
    ASSERT_NE(stamp, nullptr);
    EXPECT_STREQ(stamp->text, "shot %frame");
    EXPECT_EQ(stamp->enabled, 1);
    s.sequence().progress = nullptr;  // no log: nothing is written, nothing breaks
    s.renderEnd();
    s.renderBegin();
    // The log is put back before the count is read. It is still 1, although the second set-up also
    // ran without the record: its message had nowhere to go.
    s.sequence().progress = &s.host.getLog();
    EXPECT_EQ(s.messages().size(), 1u);
}

// Of 3000 characters the first 2048 are kept. Reading the result as a C string also checks that
// the cut text is terminated.
TEST(SettingsOutput, StampTextsAreCutAt2048Characters) {
    OutputScene s;
    const std::string text(3000, 'x');
    s.set("frame_stamp_text", ParamItem::fromString(text.c_str()));
    s.renderBegin();
    ASSERT_NE(s.stamp(), nullptr);
    EXPECT_EQ(std::string(s.stamp()->text), text.substr(0, 2048));
    EXPECT_EQ(s.stamp()->enabled, 0);

    OutputScene unset;  // an absent text is stored as an empty one
    unset.renderBegin();
    ASSERT_NE(unset.stamp(), nullptr);
    EXPECT_STREQ(unset.stamp()->text, "");
}

// Follows who owns the stamp. If none is listed, the plug-in adds its own at set-up, keeps it for
// further sequences and unlists it at renderEnd. If the core has already listed one, that one is
// filled and left in place.
TEST(SettingsOutput, EachRenderHasItsOwnStampAndTheCoresOwnIsFilledInPlace) {
    OutputScene s;
    s.set("frame_stamp_text", ParamItem::fromString("first"));
    s.renderBegin();
    SequenceDataFrameStamp* first = s.stamp();
    ASSERT_NE(first, nullptr);
    s.renderBegin();  // a second sequence of the same render reuses it
    EXPECT_EQ(s.stamp(), first);
    s.renderEnd();
    EXPECT_EQ(s.stamp(), nullptr);
    s.set("frame_stamp_text", ParamItem::fromString("second"));
    s.renderBegin();
    ASSERT_NE(s.stamp(), nullptr);
    EXPECT_STREQ(s.stamp()->text, "second");
    s.renderEnd();
    EXPECT_EQ(s.stamp(), nullptr);

    // The destructor releases the text with std::free, so a text the plug-in stores here must come
    // from malloc or one of its relatives, not from new.
    struct CoreStamp : SequenceDataFrameStamp {
        ~CoreStamp() override { std::free(text); }
    } core;
    s.sequence().addInterface(&core, 0);
    s.set("frame_stamp_enabled", ParamItem::fromBool(true));
    s.renderBegin();
    // The lookup still gives the core's stamp, so the plug-in wrote into the listed one and did
    // not put its own in front of it.
    EXPECT_EQ(s.stamp(), &core);
    EXPECT_STREQ(core.text, "second");
    EXPECT_EQ(core.enabled, 1);
    s.renderEnd();
    EXPECT_EQ(s.stamp(), &core);  // not ours to remove
    // The local stamp dies before the scene, so it is unlisted first.
    s.sequence().removeInterface(&core);
}

// There is no renderEnd here. The sequence data outlives the plug-in, so deleting the plug-in has
// to unlist its stamp, or the list would keep a pointer to it.
TEST(SettingsOutput, AStampLeftListedIsUnlistedWhenThePluginGoes) {
    OutputScene s;
    s.renderBegin();
    ASSERT_NE(s.stamp(), nullptr);
    s.host.deletePlugin(s.plugin);
    EXPECT_EQ(s.stamp(), nullptr);
}

// Fields whose parameter was not set keep what the frame held. The image width has a further
// condition: with the bitmap width already at 800, the given 1024 is not taken and the frame's 640
// stays.
TEST(SettingsOutput, FrameSizesAreWrittenOnlyWhenGiven) {
    OutputScene s;
    s.set("img_pixelAspect", ParamItem::fromFloat(0.5f));
    s.set("img_width", ParamItem::fromInt(1024));
    s.set("img_height", ParamItem::fromInt(768));
    s.set("bmp_width", ParamItem::fromInt(512));
    s.set("rgn_left", ParamItem::fromFloat(10.0f));
    s.set("rgn_height", ParamItem::fromFloat(20.0f));
    s.set("r_top", ParamItem::fromInt(4));
    s.set("r_width", ParamItem::fromInt(64));
    QuilFrameData& f = s.frame();
    f.bmpWidth = 800;  // sized by the core: the image width stays
    // The negative seeds mark fields whose parameters are not set; they must come out as they went
    // in.
    f.rgnWidth = -1.0f;
    f.bmpRegionLeft = -2;
    s.renderBegin();
    s.frameBegin();
    EXPECT_EQ(f.pixelAspect, 0.5f);
    EXPECT_EQ(f.imgWidth, 640);
    // The height is written although the bitmap width was set, so the two directions are decided
    // separately.
    EXPECT_EQ(f.imageHeight, 768);
    // A given bmp_width replaces the core's 800 all the same; the condition applies to the image
    // size and not to the bitmap size.
    EXPECT_EQ(f.bmpWidth, 512);
    EXPECT_EQ(f.bmpHeight, 0);
    EXPECT_EQ(f.rgnLeft, 10.0f);
    EXPECT_EQ(f.rgnWidth, -1.0f);
    EXPECT_EQ(f.rgnHeight, 20.0f);
    EXPECT_EQ(f.bmpRegionLeft, -2);
    EXPECT_EQ(f.bmpRegionTop, 4);
    EXPECT_EQ(f.bmpRegionWidth, 64);
}

// The numbers 1 to 12 are all different, so two exchanged fields would show. img_width arrives as
// 5 although bmp_width is given too, so the bitmap width has to be tested before the plug-in
// writes its own 7 there.
TEST(SettingsOutput, EveryFrameSizeParameterReachesItsField) {
    OutputScene s;
    const std::pair<const char*, float> floats[] = {{"rgn_left", 1}, {"rgn_width", 2}, {"rgn_top", 3}, {"rgn_height", 4}};
    const std::pair<const char*, int> ints[] = {{"img_width", 5},  {"img_height", 6}, {"bmp_width", 7}, {"bmp_height", 8},
                                                {"r_left", 9},     {"r_width", 10},   {"r_top", 11},    {"r_height", 12}};
    for (const auto& [name, value] : floats) s.set(name, ParamItem::fromFloat(value));
    for (const auto& [name, value] : ints) s.set(name, ParamItem::fromInt(value));
    s.renderBegin();
    s.frameBegin();
    const QuilFrameData& f = s.frame();
    EXPECT_EQ(std::vector<float>({f.rgnLeft, f.rgnWidth, f.rgnTop, f.rgnHeight}), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int>({f.imgWidth, f.imageHeight, f.bmpWidth, f.bmpHeight, f.bmpRegionLeft, f.bmpRegionWidth,
                                f.bmpRegionTop, f.bmpRegionHeight}),
              std::vector<int>({5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
