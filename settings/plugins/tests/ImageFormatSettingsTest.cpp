// The image-format settings as the core drives them: what reaches the image writer, the messages
// when it cannot, and SettingsEXR's sequence block and per-frame camera record.
#include <gtest/gtest.h>

#include <cmath>

#include "SettingsTestSupport.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace settingstest;

// A format plug-in with an output-options record whose writer offers the given interfaces.
struct FormatScene : LoadedSettings {
    // The base loads the plug-in before the members exist, and the body then lists the record and
    // attaches the writer. Both are in place before a test can call renderBegin, which is when the
    // plug-in looks for them.
    FormatScene(const char* name, std::set<InterfaceID> offered) : LoadedSettings(name), writer(std::move(offered)) {
        sequence().addInterface(&record, 0);
        record.imageWriter = writer.handle();
    }
    // A destructor body runs before the members and the base are destroyed, so the record is
    // unlisted while it and the sequence data are both still alive.
    ~FormatScene() { sequence().removeInterface(&record); }

    OutputOptions record;
    RecordingImageWriter writer;
};

// One row per plug-in: the integer parameters to set and the exact log the writer should hold
// afterwards. The format text is the name that appears in the plug-in's error message.
struct Format {
    const char* plugin;
    const char* format;
    InterfaceID writerID;
    std::vector<std::pair<const char*, int>> values;
    std::vector<std::string> calls;
};

const std::vector<Format>& formats() {
    // A local static is built at the first call, so the table does not depend on the order in
    // which globals of other source files are initialised. The EXR row expects three calls for two
    // values, because the attribute text is handed over even when it was not set.
    static const std::vector<Format> all = {
        {"SettingsTGA", "TGA", TGAWriterSettings::ID, {{"compression", 5}}, {"TGA.compression 5"}},
        {"SettingsSGI", "SGI", SGIWriterSettings::ID, {{"bits_per_channel", 16}}, {"SGI.bits 16"}},
        {"SettingsTIFF", "TIFF", TIFFWriterSettings::ID, {{"bits_per_channel", 8}}, {"TIFF.bits 8"}},
        {"SettingsJPEG", "JPEG", JPEGWriterSettings::ID, {{"quality", 40}}, {"JPEG.quality 40"}},
        {"SettingsPNG", "PNG", PNGWriterSettings::ID, {{"compression", 3}, {"bits_per_channel", 16}},
         {"PNG.compression 3", "PNG.bits 16"}},
        {"SettingsEXR", "EXR", EXRWriterSettings::ID, {{"compression", 4}, {"bits_per_channel", 32}},
         {"EXR.compression 4", "EXR.bits 32", "EXR.attributes "}},
    };
    return all;
}

TEST(ImageFormatSettings, EachPluginHandsItsValuesToTheWriterInSlotOrder) {
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.plugin);
        FormatScene s(f.plugin, {f.writerID});
        for (const auto& [name, value] : f.values) s.set(name, ParamItem::fromInt(value));
        s.renderBegin();
        // Comparing the whole log checks the order of the calls and also that there are no extra
        // ones.
        EXPECT_EQ(s.writer.calls, f.calls);
        EXPECT_TRUE(s.messages().empty());
    }
}

// The four scenes fail one after another along the plug-in's path: no record, no writer in the
// record, a writer without the format's interface, and a writer handle without an owner. Comparing
// with a one-element list also shows that a single message is logged and the path stops there.
TEST(ImageFormatSettings, EachPluginSaysWhyItCannotReachTheWriter) {
    for (const Format& f : formats()) {
        const std::string tag = std::string("[") + f.plugin + "] ";
        SCOPED_TRACE(f.plugin);

        LoadedSettings noRecord(f.plugin);
        noRecord.renderBegin();
        EXPECT_EQ(noRecord.messages(), std::vector<std::string>{tag + "Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n"});

        FormatScene noWriter(f.plugin, {f.writerID});
        noWriter.record.imageWriter = nullptr;
        noWriter.renderBegin();
        EXPECT_EQ(noWriter.messages(), std::vector<std::string>{tag + "No image writer specified.\n"});

        const std::string unsupported = tag + "Image writer does not support " + f.format + " settings.\n";
        // The writer offers an interface, just not one of the format settings, so the lookup
        // itself has to fail.
        FormatScene otherFormat(f.plugin, {RenderElementNaming::ID});
        otherFormat.renderBegin();
        EXPECT_EQ(otherFormat.messages(), std::vector<std::string>{unsupported});
        EXPECT_TRUE(otherFormat.writer.calls.empty());

        // This writer does offer the right interface, but its handle has no owner. The plug-in
        // reports that with the same text as an unsupported format.
        FormatScene ownerless(f.plugin, {f.writerID});
        ownerless.record.imageWriter = ownerless.writer.handle(false);
        ownerless.renderBegin();
        EXPECT_EQ(ownerless.messages(), std::vector<std::string>{unsupported});
    }
}

// The flag is 1 for exactly 16 bits. The case -16 gives 0, so neither the absolute value nor "16
// or less" would do as the condition.
TEST(SettingsEXR, SequenceBlockHalfFlagFollowsSixteenBits) {
    struct Case {
        int bits, halfFloat;
    };
    for (const Case& c : {Case{16, 1}, Case{32, 0}, Case{8, 0}, Case{-16, 0}}) {
        FormatScene s("SettingsEXR", {EXRWriterSettings::ID});
        s.set("bits_per_channel", ParamItem::fromInt(c.bits));
        s.set("compression", ParamItem::fromInt(6));
        s.set("extra_attributes", ParamItem::fromString("owner=me"));
        s.renderBegin();
        EXPECT_EQ(s.sequence().exr.halfFloat, c.halfFloat) << c.bits;
        EXPECT_EQ(s.sequence().exr.compression, 6);
        EXPECT_STREQ(s.sequence().exr.extraAttributes, "owner=me");
        EXPECT_EQ(s.writer.calls.back(), "EXR.attributes owner=me");
    }
}

// The two receivers differ: the sequence block gets a null pointer in place of the stale text,
// while the writer still gets a parameter object, whose text is empty.
TEST(SettingsEXR, EmptyAttributesGiveANullTextButStillReachTheWriter) {
    FormatScene s("SettingsEXR", {EXRWriterSettings::ID});
    s.sequence().exr.extraAttributes = "stale";
    s.renderBegin();
    EXPECT_EQ(s.sequence().exr.extraAttributes, nullptr);
    ASSERT_NE(s.writer.attributes, nullptr);
    EXPECT_EQ(s.writer.extraAttributes, "");
}

TEST(SettingsEXR, AttributeTextStaysValidAfterARecacheUntilTheNextSetUp) {
    FormatScene s("SettingsEXR", {EXRWriterSettings::ID});
    s.set("extra_attributes", ParamItem::fromString("first=1"));
    s.renderBegin();
    const char* handed = s.sequence().exr.extraAttributes;
    s.set("extra_attributes", ParamItem::fromString("second=2"));
    s.frameBegin();  // the core's frame begin caches the parameters again
    EXPECT_STREQ(handed, "first=1");
    EXPECT_EQ(s.sequence().exr.extraAttributes, handed);
    // The writer holds the parameter's own string object, so it already sees the new text, while
    // the sequence block still points at the copy made at set-up. After the same frame begin the
    // two therefore differ.
    EXPECT_STREQ(s.writer.attributes->ptr(), "second=2");
    s.renderEnd();
    s.renderBegin();
    EXPECT_STREQ(s.sequence().exr.extraAttributes, "second=2");
}

// A frame whose camera is turned a quarter about x and stands at (1, 2, 3) in rendering space.
void placeCamera(QuilFrameData& f) {
    f.cameraToWorld = TraceTransform(Matrix(Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0)), TracePoint(1, 2, 3));
    // Hundreds against units let the sums show both parts: 1 + 100, 2 + 200 and 3 + 300 give the
    // 101, 202 and 303 expected in the last row of the record's matrix.
    f.originOffset = TracePoint(100, 200, 300);
    f.fov = float(M_PI / 2);
    f.cameraValuesAfterFov[0] = 0.25f;
    f.cameraValuesAfterFov[1] = 0.75f;
    f.focalDistance = 12.0f;
    // Both distances are set but clippingOn is not, so the first record must ignore them.
    f.clipNear = 0.5f;
    f.clipFar = 50.0f;
    f.cameraValueAfterClipping = 9.0f;
}

TEST(SettingsEXR, CameraRecordIsBuiltFromTheFrame) {
    FormatScene s("SettingsEXR", {EXRWriterSettings::ID});
    placeCamera(s.frame());
    s.renderBegin();
    s.frameBegin();
    // The set-up sends no camera; the single entry comes from frameBegin. The assertion stops the
    // test before an empty list is indexed.
    ASSERT_EQ(s.writer.cameras.size(), 1u);
    // This refers into the writer's list, to which the second frameBegin adds an entry. It is not
    // used after that; the second record is fetched anew.
    const EXRCameraRecord& c = s.writer.cameras[0];
    EXPECT_EQ(c.valid, 1);
    // In numbers, the rows match the frame's first vector, its third, (0, -1, 0), and its second
    // with the sign turned, (0, 0, -1). The position, moved by the origin offset, fills the last
    // row.
    const float expected[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {101, 202, 303, 1}};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(c.matrix[row][col], expected[row][col]) << row << col;
    // The frame holds π/2 radians and the record degrees. The conversion rounds, hence the
    // tolerant comparison here and the exact ones elsewhere.
    EXPECT_FLOAT_EQ(c.fovDegrees, 90.0f);
    EXPECT_EQ(c.focalDistance, 12.0f);
    EXPECT_EQ(c.cameraValuesAfterFov[0], 0.25f);
    EXPECT_EQ(c.cameraValuesAfterFov[1], 0.75f);
    EXPECT_EQ(c.cameraValueAfterClipping, 9.0f);
    // No clipping: the whole depth; no physical camera: a 36 mm film, 40 mm lens at f/8.
    EXPECT_EQ(c.clipNear, 0.0f);
    EXPECT_EQ(c.clipFar, 1e30f);
    EXPECT_EQ(c.filmWidth, 36.0f);
    EXPECT_EQ(c.focalLength, 40.0f);
    EXPECT_EQ(c.fNumber, 8.0f);

    PhysicalCameraRecord physical;
    physical.fNumber = 2.8f;
    physical.filmWidth = 24.0f;
    physical.focalLength = 85.0f;
    s.frame().addInterface(&physical, 0);
    s.frame().clippingOn = 1;
    s.frameBegin();
    // Unlisted before the assertion that follows: a failed ASSERT leaves the test at once, and the
    // frame would keep a pointer to a local that is gone.
    s.frame().removeInterface(&physical);
    ASSERT_EQ(s.writer.cameras.size(), 2u);
    const EXRCameraRecord& d = s.writer.cameras[1];
    EXPECT_EQ(d.clipNear, 0.5f);
    EXPECT_EQ(d.clipFar, 50.0f);
    EXPECT_EQ(d.filmWidth, 24.0f);
    EXPECT_EQ(d.focalLength, 85.0f);
    EXPECT_EQ(d.fNumber, 2.8f);
}

TEST(SettingsEXR, NoCameraRecordAfterASetUpThatStoppedEarly) {
    // Stopped at the writer lacking EXR settings.
    FormatScene lacking("SettingsEXR", {PNGWriterSettings::ID});
    lacking.renderBegin();
    lacking.frameBegin();
    EXPECT_TRUE(lacking.writer.calls.empty());

    // A sequence that reached the writer, then one without a writer or without the record: the
    // earlier writer hears nothing more.
    FormatScene s("SettingsEXR", {EXRWriterSettings::ID});
    s.renderBegin();
    s.frameBegin();
    EXPECT_EQ(s.writer.cameras.size(), 1u);
    s.renderEnd();
    // From here the plug-in must forget the writer of the earlier sequence at each set-up. If it
    // kept the old one, the frame begins below would raise the count above 1.
    s.record.imageWriter = nullptr;
    s.renderBegin();
    s.frameBegin();
    s.renderEnd();
    s.sequence().removeInterface(&s.record);
    s.renderBegin();
    s.frameBegin();
    EXPECT_EQ(s.writer.cameras.size(), 1u);
    // Listed again so that the scene's destructor finds the record it removes.
    s.sequence().addInterface(&s.record, 0);
}

}  // namespace
