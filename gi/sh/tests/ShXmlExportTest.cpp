/*
 * Runs the four XML writers on small hand-made scenes and compares the documents with stored
 * golden files, character for character. Each test writes into its own scratch folder and passes a
 * file name without extension, to which the writer adds ".xml". A writer returns 0 on success and
 * -1 on failure. Further tests cover escaping of names, independence from the locale's decimal
 * sign, and failures that must leave earlier files untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/tests/CommaLocale.h"
#include "gi/sh/ShXmlExport.h"
#include "gi/sh/tests/ShTestFiles.h"

using namespace QUtils;

namespace {

// A golden file that cannot be opened reads as an empty string, so it appears as a mismatch with
// the written document rather than as an open error.
std::string golden(const char* name) { return readText(std::string(QUIL_SH_GOLDEN_DIR) + "/" + name); }

// Document A: one object of two vertices at 2 bands. The flags and counts that document A does
// not show (object space, bounces, node name) are set so that a stray line would show them.
struct DocumentAFixture {
    // Two vertices of four coefficients each, mixing negative, inexact and very small values to
    // exercise the number formatting.
    std::vector<float> occlusion = {0.5f, -0.25f, 0.125f, 1.0f, 2.0f, 0.1f, -3.75f, 0.000001f};
    ShExportObject object;
    ShXmlExportData data;

    // The data points into this object's own path, object and occlusion members, so a fixture must
    // not be copied or moved. The pointers are taken in the body, when the members have been
    // built.
    explicit DocumentAFixture(const std::string& fileName) : path(fileName) {
        object.name = "Plane001";
        object.nodeId = 12;
        object.sampleCount = 2;
        object.occlusion = occlusion.data();
        data.fileName = path.c_str();
        data.objectSpace = 1;
        data.bandOrder = 1;
        data.subdivs = 3;
        data.bounces = 2;
        // Band order n goes with (n + 1) squared coefficients: order 1 gives 4.
        data.numCoeffs = 4;
        data.nodeName = "Node";
        data.objects = &object;
        data.numObjects = 1;
    }
    std::string path;
};

}  // namespace

TEST(ShXmlExport, AllObjectsOcclusion) {
    ScratchFolder folder;
    DocumentAFixture fixture(folder.path("scene"));
    ASSERT_EQ(writeShXmlAllObjectsOcclusion(fixture.data), 0);
    EXPECT_EQ(readText(folder.path("scene.xml")), golden("documentA.xml"));
}

TEST(ShXmlExport, OneObjectOcclusion) {
    ScratchFolder folder;
    const std::string path = folder.path("teapot");
    const float coeffs[] = {0.1f, 1234.5678f, -2.0f, 0.0f};
    ShXmlExportData data;
    data.fileName = path.c_str();
    data.objectSpace = 1;
    data.bandOrder = 1;
    data.subdivs = 5;
    data.bounces = 4;
    data.numCoeffs = 4;
    data.nodeName = "Teapot";
    // With no objects array assigned, the single object is described by nodeName, sampleCount and
    // coeffs in the data itself.
    data.sampleCount = 1;
    data.coeffs = coeffs;
    data.numObjects = 3;
    ASSERT_EQ(writeShXmlOneObjectOcclusion(data), 0);
    EXPECT_EQ(readText(path + ".xml"), golden("documentB.xml"));
}

TEST(ShXmlExport, OneObjectInterreflectedPerNormal) {
    ScratchFolder folder;
    const std::string path = folder.path("box");
    // Two samples of one coefficient with three colour components each make six floats.
    const float colour[] = {0.25f, 0.5f, 0.75f, 1.0f, 2.0f, 3.0f};
    ShXmlExportData data;
    data.fileName = path.c_str();
    data.perNormal = 1;
    data.bandOrder = 0;
    data.subdivs = 2;
    data.bounces = 3;
    data.numCoeffs = 1;
    data.nodeName = "Box";
    data.sampleCount = 2;
    data.coeffs = colour;
    ASSERT_EQ(writeShXmlOneObjectInterreflected(data), 0);
    EXPECT_EQ(readText(path + ".xml"), golden("documentC.xml"));
}

TEST(ShXmlExport, AllObjectsInterreflected) {
    ScratchFolder folder;
    const std::string path = folder.path("scene");
    std::vector<float> colour(2 * 4 * 3);
    // Steps of 0.25 are exact in binary, and the 24 values differ, so a swapped index changes the
    // document.
    for (size_t i = 0; i < colour.size(); ++i) colour[i] = 0.25f * i;
    ShExportObject objects[2];
    objects[0] = {"Plane001", 5, 2, nullptr, colour.data()};
    // Null arrays are accepted here because the object has no samples; FailuresLeaveNoFile covers
    // null with samples listed.
    objects[1] = {"Empty", 6, 0, nullptr, nullptr};
    ShXmlExportData data;
    data.fileName = path.c_str();
    data.objectSpace = 1;
    data.bandOrder = 1;
    data.subdivs = 4;
    data.bounces = 1;
    data.numCoeffs = 4;
    data.objects = objects;
    data.numObjects = 2;
    ASSERT_EQ(writeShXmlAllObjectsInterreflected(data), 0);
    EXPECT_EQ(readText(path + ".xml"), golden("documentD.xml"));
}

// Names are text of the document, never markup and never a format.
TEST(ShXmlExport, NamesAreEscaped) {
    ScratchFolder folder;
    DocumentAFixture fixture(folder.path("names"));
    // The percent sequences would be acted on if the name were ever used as a printf format. The
    // ampersand also shows that escaping happens once, without turning "&lt;" into "&amp;lt;".
    fixture.object.name = "a<b>&\"c\" %s%n";
    ASSERT_EQ(writeShXmlAllObjectsOcclusion(fixture.data), 0);
    EXPECT_NE(readText(folder.path("names.xml")).find("\t\t\t<name>a&lt;b&gt;&amp;&quot;c&quot; %s%n</name>\n"),
              std::string::npos);

    const float coeff = 1;
    ShXmlExportData one;
    const std::string path = folder.path("one");
    one.fileName = path.c_str();
    one.numCoeffs = 1;
    one.nodeName = "x&y";
    one.sampleCount = 1;
    one.coeffs = &coeff;
    ASSERT_EQ(writeShXmlOneObjectOcclusion(one), 0);
    EXPECT_NE(readText(path + ".xml").find("\t\t<name>x&amp;y</name>\n"), std::string::npos);
}

TEST(ShXmlExport, CommaLocaleKeepsThePoint) {
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale on this machine";
    ScratchFolder folder;
    DocumentAFixture fixture(folder.path("scene"));
    ASSERT_EQ(writeShXmlAllObjectsOcclusion(fixture.data), 0);
    EXPECT_EQ(readText(folder.path("scene.xml")), golden("documentA.xml"));
    char text[16];
    // Formatted while the comma locale is still in force, so a writer that switched the locale and
    // did not restore it would print "0.5".
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0,5") << "the writer must leave the process locale as it found it";
}

TEST(ShXmlExport, CommaLocaleSecondThread) {
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale on this machine";
    ScratchFolder folder;
    DocumentAFixture fixture(folder.path("scene"));
    int result = -1;
    // The writer must produce points on a thread other than the one that set the locale. Joining
    // before result is read is what makes sharing it without a lock valid.
    std::thread worker([&] { result = writeShXmlAllObjectsOcclusion(fixture.data); });
    worker.join();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(readText(folder.path("scene.xml")), golden("documentA.xml"));
}

TEST(ShXmlExport, FailuresLeaveNoFile) {
    ScratchFolder folder;
    DocumentAFixture fixture(folder.path("no/such/folder/scene"));
    EXPECT_EQ(writeShXmlAllObjectsOcclusion(fixture.data), -1);

    // Coefficients missing for a listed sample.
    DocumentAFixture missing(folder.path("missing"));
    missing.object.occlusion = nullptr;
    EXPECT_EQ(writeShXmlAllObjectsOcclusion(missing.data), -1);
    EXPECT_EQ(writeShXmlAllObjectsInterreflected(missing.data), -1);

    // A write that fails part-way: no document, and an earlier one kept.
    DocumentAFixture large(folder.path("large"));
    // 8000 numbers need more than 4096 bytes even at one character each, so the limit below is
    // sure to be hit during the write.
    std::vector<float> many(4 * 2000, 0.5f);
    large.object.sampleCount = 2000;
    large.object.occlusion = many.data();
    writeFile(folder.path("large.xml"), {'o', 'l', 'd'});
    {
        // The limit applies to the whole process, so the block ends it before the remaining checks
        // run.
        FileSizeLimit limit(4096);
        EXPECT_EQ(writeShXmlAllObjectsOcclusion(large.data), -1);
    }
    EXPECT_EQ(readText(folder.path("large.xml")), "old");
    // Finding just the old document shows that neither a partial file nor a temporary one was left
    // by the failed calls.
    EXPECT_EQ(folder.files(), std::vector<std::string>{"large.xml"});
}
