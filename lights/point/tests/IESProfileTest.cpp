// The IES reader on small fixture files and on the shared real profiles, and the profile's
// evaluation: symmetries, interpolation modes, the beam estimate, shapes and the GPU block.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <vector>

#include "IESTestSupport.h"
#include "qutils/ErrorRecord.h"
#include "lights/point/ies/IESProfile.h"

namespace {

using namespace QUtils;
using namespace iestest;

// The message of reading a file, "" on success.
std::string readError(IESProfile& profile, const char* path) {
    // A null pointer from read() means success, and anything else is a record this helper has to
    // release. Every test that reads through here also checks the fixed part of the record: code
    // 0, value -1, a single reference and no nested error.
    ErrorRecord* error = profile.read(path);
    // The message is copied into a string of its own before the record is released, so the
    // returned text does not depend on the record's lifetime.
    std::string text = error ? error->message : "";
    if (error) {
        EXPECT_EQ(error->code, 0);
        EXPECT_EQ(error->value, -1);
        EXPECT_EQ(error->refCount, 1);
        EXPECT_EQ(error->nested, nullptr);
    }
    // Runs on success too, with a null pointer. The check after it expects the local pointer to be
    // null in both cases, so a released record cannot be used again by mistake.
    releaseErrorRecord(error);
    EXPECT_EQ(error, nullptr);
    return text;
}

// The fixtures are written before the table because the expected messages contain their full
// paths. The first line after the tilt line must supply ten numbers: lamp9 stops at nine, while
// ballast2 has all ten but only two of the three numbers that follow. The two share one message,
// so the case name is what tells them apart in a failure.
TEST(IESReader, ErrorTexts) {
    const std::string lamp9 = writeFile("lamp9.ies", "TILT=NONE\n1 1000 1 1 1 1 2 0 0\n");
    const std::string ballast2 = writeFile("ballast2.ies", "TILT=NONE\n1 1000 1 1 1 1 2 0 0 0\n1 1\n");
    const std::string noTilt = writeFile("notilt.ies", "IESNA:LM-63-2002\n[TEST] only keywords\n");
    const std::string missing = ::testing::TempDir() + "ies_missing.ies";
    const struct {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"no name", "", "No IES profile specified"},
        {"missing file", missing, "Cannot open IES profile \"" + missing + "\""},
        {"no tilt line", noTilt, "File \"" + noTilt + "\" does not contain photometric data"},
        {"nine lamp numbers", lamp9, "Error in IES profile format \"" + lamp9 + "\""},
        {"two ballast numbers", ballast2, "Error in IES profile format \"" + ballast2 + "\""},
    };
    for (const auto& c : cases) {
        IESProfile profile;
        EXPECT_EQ(readError(profile, c.path.c_str()), c.message) << c.name;
        EXPECT_FALSE(profile.hasCandela()) << c.name;
    }
    // The null path needs a check outside the table, whose path member is a std::string and cannot
    // be built from a null pointer. It must give the same text as the empty name.
    IESProfile profile;
    EXPECT_EQ(readError(profile, nullptr), "No IES profile specified");
}

// Each pair is the vertical and then the horizontal count. Zero and negative counts cannot size a
// table, and 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would look harmless if only
// the product were tested. 5000 * 5000 is 25,000,000, which fits an int and is still refused, so
// the accepted size is bounded well below overflow.
TEST(IESReader, CountsThatCannotSizeATableAreRejected) {
    const struct {
        const char* counts;
    } cases[] = {{"0 1"}, {"1 0"}, {"-3 2"}, {"2 -1"}, {"70000 1"}, {"65536 65536"}, {"5000 5000"}};
    for (const auto& c : cases) {
        const std::string path =
            writeFile("counts.ies", std::string("TILT=NONE\n1 1000 1 ") + c.counts + " 1 2 0 0 0\n1 1 1\n0 0 5\n");
        IESProfile profile;
        EXPECT_EQ(readError(profile, path.c_str()), "Error in IES profile format \"" + path + "\"") << c.counts;
        EXPECT_FALSE(profile.hasCandela());
        // A profile whose read failed can still be evaluated: without a table it returns a plain
        // 1, not a value divided by pi as a loaded table does.
        EXPECT_EQ(profile.getCandela(Vector(0.0f, 0.0f, -1.0f), 2, false), 1.0f);
    }
}

TEST(IESReader, EarlyEndLeavesZerosAndStops) {
    // Two of six candela values, then garbage: the rest reads as 0.
    const std::string path = writeFile("short.ies", "TILT=NONE\n1 1000 1 3 2 1 2 0 0 0\n1 1 1\n0 45 90\n0 90\n7 8 x 9\n");
    IESProfile profile;
    // Running out of numbers inside the candela table is not an error, unlike a short lamp or
    // ballast line. The x ends the reading for good, so the 9 behind it must not land in the third
    // cell.
    EXPECT_EQ(readError(profile, path.c_str()), "");
    ASSERT_TRUE(profile.hasCandela());
    const float expected[] = {7, 8, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(profile.candela[i], expected[i]) << i;
}

TEST(IESReader, TiltLines) {
    const std::string include4 = "TILT=INCLUDE\n1\n3\n0 45 90\n1 1\n";
    const std::string rest = "1 1000 1 2 1 1 2 0 0 0\n1 1 1\n0 90\n0\n5 6\n";
    IESProfile profile;
    // Upper case INCLUDE skips exactly four lines.
    EXPECT_EQ(readError(profile, writeFile("include.ies", include4 + rest).c_str()), "");
    EXPECT_EQ(profile.numVertical, 2);
    EXPECT_EQ(profile.candela[1], 6.0f);
    // Tilt angles over more lines than four: the fifth is taken for the lamp line.
    const std::string spread = "TILT=INCLUDE\n1\n3\n0 45\n90\n1 1 1\n";
    EXPECT_EQ(readError(profile, writeFile("spread.ies", spread + rest).c_str()), "");
    // Four lines are skipped, up to and including the lone 90. The numbers then run on across the
    // line end as 1 1 1 1 1000, so the fourth, 1, becomes the vertical count and the fifth, 1000,
    // the horizontal one. Most of that table is missing from the file and reads as zeros, which is
    // why the read still succeeds.
    EXPECT_EQ(profile.numHorizontal, 1000);
    // A lower-case TILT line is found, but its word is not read: nothing is skipped.
    const std::string lower = writeFile("lower.ies", "tilt=include\n" + rest);
    EXPECT_EQ(readError(profile, lower.c_str()), "");
    EXPECT_EQ(profile.numVertical, 2);
    // A tilt file name longer than the word is read with its width and skips nothing.
    const std::string longName = writeFile("long.ies", "TILT=" + std::string(300, 'A') + "\n" + rest);
    EXPECT_EQ(readError(profile, longName.c_str()), "");
    EXPECT_EQ(profile.candela[0], 5.0f);
}

// The flags follow from the first and last horizontal angle. Type 1 sets both for 0 to 90, just
// mirrorA for 0 to 180, just mirrorB for 90 to 270, and neither for a full circle. Types 2 and 3
// set mirrorA when the range starts at 0, and the type 3 range from -90 to 90 sets none. The
// offset is 90 for the range that starts at 90 and 0 in the other rows, including the one that
// starts at -90.
TEST(IESReader, SymmetryFlagsPerAngleRange) {
    const struct {
        int type;
        const char* horizontal;
        int nH;
        bool mirrorA, mirrorB;
        float offset;
    } cases[] = {
        {1, "0 45 90", 3, true, true, 0.0f},     {1, "0 90 180", 3, true, false, 0.0f},
        {1, "90 180 270", 3, false, true, 90.0f}, {1, "0 90 180 270 360", 5, false, false, 0.0f},
        {3, "0 45 90", 3, true, false, 0.0f},     {3, "-90 0 90", 3, false, false, 0.0f},
        {2, "0 45 90", 3, true, false, 0.0f},
    };
    for (const auto& c : cases) {
        const std::string candela(size_t(2 * c.nH) * 2, ' ');
        std::string values;
        // One value for each cell, two vertical angles times nH columns, so the reader finds a
        // complete table and the angles alone decide the outcome.
        for (int i = 0; i < 2 * c.nH; ++i)
            values += "1 ";
        const std::string path = writeFile("sym.ies", typeCProfile("0 90", c.horizontal, 2, c.nH, values, c.type));
        IESProfile profile;
        ASSERT_EQ(readError(profile, path.c_str()), "");
        EXPECT_EQ(profile.mirrorA, c.mirrorA) << c.type << " " << c.horizontal;
        EXPECT_EQ(profile.mirrorB, c.mirrorB) << c.type << " " << c.horizontal;
        EXPECT_FALSE(profile.rotational);
        EXPECT_EQ(profile.horizontalOffset, c.offset) << c.horizontal;
    }
}

TEST(IESReader, ShapeCodes) {
    const struct {
        const char* dims;
        int code;
        float width, length;
    } cases[] = {
        {"0 0 0", 0, 0, 0},       {"0.5 0.2 0", 1, 0.5f, 0.2f},   {"0 -0.2 0", 2, -0.2f, 0},
        {"-0.3 0 0", 2, -0.3f, 0}, {"-0.3 0 -0.3", 3, -0.3f, 0},  {"-0.3 0 0.5", 4, -0.3f, 0},
        {"0 0.5 -0.1", 5, 0, 0.5f}, {"0.5 0 -0.1", 6, 0.5f, 0},   {"-0.3 0.5 0", 7, -0.3f, 0.5f},
        {"0.3 -0.5 0", 8, 0.3f, -0.5f}, {"-0.3 0.5 -0.2", 9, -0.3f, 0.5f}, {"0.3 -0.5 -0.2", 10, 0.3f, -0.5f},
        {"-0.3 -0.5 0", 0, -0.3f, -0.5f},
    };
    for (const auto& c : cases) {
        const std::string path = writeFile("shape.ies", typeCProfile("0", "0", 1, 1, "1", 1, c.dims));
        IESProfile profile;
        ASSERT_EQ(readError(profile, path.c_str()), "");
        EXPECT_EQ(profile.shapeCode, c.code) << c.dims;
        EXPECT_EQ(profile.width, c.width) << c.dims;
        EXPECT_EQ(profile.length, c.length) << c.dims;
    }
}

TEST(IESReader, CandelaScaledByMultiplierAndBallastOnly) {
    const std::string path = writeFile("scale.ies", "TILT=NONE\n2 500 2.5 1 1 1 1 0 0 0\n0.5 3 100\n0\n0\n8\n");
    IESProfile profile;
    ASSERT_EQ(readError(profile, path.c_str()), "");
    // 8 * 2.5 * 0.5 = 10: the table value times the multiplier and the first ballast number. The 3
    // and the 100 behind that number and the lamp count of 2 leave candela alone. The lamp count
    // does enter the lumens, 2 * 500 = 1000.
    EXPECT_EQ(profile.candela[0], 10.0f);
    EXPECT_EQ(profile.totalLumens, 1000.0f);
    EXPECT_EQ(profile.unitsType, 1);
    EXPECT_EQ(profile.photometricType, 1);
}

// A locale whose decimal separator is a comma, built from the machine's locale sources.
bool commaLocale(std::string& folder) {
    folder = ::testing::TempDir() + "ies_locales";
    // The shell command reuses a locale that an earlier run left in the folder and builds one
    // otherwise. A missing localedef or missing locale sources give a non-zero status, which the
    // caller turns into a skipped test, not a failure.
    const std::string command = "test -d " + folder + "/de_DE.UTF-8 || (mkdir -p " + folder +
                                " && localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1)";
    if (std::system(command.c_str()) != 0)
        return false;
    // LOCPATH has to be set before setlocale, because the C library searches that folder while it
    // loads the locale by name.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(IESReader, CommaLocaleStillReadsPoints) {
    std::string folder;
    if (!commaLocale(folder))
        GTEST_SKIP() << "no comma-decimal locale can be built here";
    char before[64];
    // Proves that the comma is really in force before the read. Without this check the test could
    // pass under a locale that still uses points, and show nothing.
    std::snprintf(before, sizeof before, "%.1f", 1.5);
    ASSERT_STREQ(before, "1,5");
    const std::string path = writeFile("locale.ies", "TILT=NONE\n1 1000 1.5 1 1 1 2 0 0 0\n1 1 1\n0\n0\n2.5\n");
    IESProfile profile;
    EXPECT_EQ(readError(profile, path.c_str()), "");
    // 2.5 * 1.5 = 3.75. A parser that followed the locale would stop at each point and never get
    // these two fractions.
    EXPECT_EQ(profile.candela[0], 3.75f);
    char after[64];
    std::snprintf(after, sizeof after, "%.1f", 1.5);
    EXPECT_STREQ(after, "1,5");
    // The reader may switch locales for its own work but has to leave the caller's setting as it
    // found it, both in effect, as the printed 1,5 shows, and by name.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
    // The locale belongs to the whole process. Later tests in the same run parse numbers with
    // strtod, which would stop at decimal points if the comma stayed in force.
    std::setlocale(LC_NUMERIC, "C");
}

// ---- Real profiles ---------------------------------------------------------------------------

std::vector<std::string> sharedProfiles() {
    std::vector<std::string> paths;
    const std::string folder = QUIL_IES_PROFILES "/";
    // A folder that cannot be opened gives an empty list, the same as a folder without profiles,
    // and the callers skip on it. The order is whatever readdir returns, so no test may rely on
    // it.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test comes first because size() - 4 would wrap around for shorter names.
            // It also drops a file named just .ies.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ies") == 0)
                paths.push_back(folder + name);
        }
        closedir(dir);
    }
    return paths;
}

// The numbers after the TILT=NONE line, parsed independently of the reader.
std::vector<double> numbersAfterTilt(const std::string& path) {
    // The file is opened in binary mode and read whole, so line ends stay as stored. A carriage
    // return counts as white space in the loop below.
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const size_t tilt = text.find("TILT=");
    std::vector<double> numbers;
    if (tilt == std::string::npos)
        return numbers;
    const char* p = text.c_str() + text.find('\n', tilt) + 1;
    // Each round skips separators, commas included, and parses one number; p then moves to where
    // strtod stopped. The loop ends at the end of the text or at the first thing that is no
    // number, where strtod leaves end equal to p. Without that second exit it would never finish
    // on stray text.
    for (char* end;; p = end) {
        while (*p && (std::isspace((unsigned char)*p) || *p == ','))
            ++p;
        if (!*p)
            break;
        const double value = std::strtod(p, &end);
        if (end == p)
            break;
        numbers.push_back(value);
    }
    return numbers;
}

TEST(IESReader, SharedProfilesReadAsWritten) {
    const std::vector<std::string> paths = sharedProfiles();
    if (paths.empty())
        GTEST_SKIP() << "no shared profiles";
    for (const std::string& path : paths) {
        IESProfile profile;
        ASSERT_EQ(readError(profile, path.c_str()), "") << path;
        const std::vector<double> n = numbersAfterTilt(path);
        // Thirteen numbers come before the angles: ten from the lamp line and three from the
        // ballast line. Of these, n[2] is the multiplier, n[3] and n[4] are the counts and n[10]
        // is the ballast factor. This check must come before the indexing below it.
        ASSERT_GE(n.size(), 13u) << path;
        const int nV = int(n[3]), nH = int(n[4]);
        ASSERT_EQ(profile.numVertical, nV) << path;
        ASSERT_EQ(profile.numHorizontal, nH) << path;
        // The total has to match exactly. A file with tilt data or trailing numbers would shift
        // the positions used below, and this stops the test before it compares the wrong cells.
        ASSERT_EQ(n.size(), size_t(13 + nV + nH + nV * nH)) << path;
        const double scale = n[2] * n[10];
        for (int i = 0; i < nV; ++i)
            EXPECT_FLOAT_EQ(profile.verticalAngles[i], float(n[13 + i])) << path;
        for (int i = 0; i < nH; ++i)
            EXPECT_FLOAT_EQ(profile.horizontalAngles[i], float(n[13 + nV + i])) << path;
        // The table is stored one horizontal column after another, each with nV values, so cell
        // (h, v) sits at h * nV + v.
        const double* table = n.data() + 13 + nV + nH;
        for (int i = 0; i < nV * nH; ++i)
            EXPECT_NEAR(profile.candela[i], table[i] * scale, 1e-4 * (1.0 + table[i] * scale)) << path << " " << i;
        // At the table's own angles every mode returns the table (type C profiles).
        if (profile.photometricType != 1)
            continue;
        for (int h = 0; h < nH; ++h)
            for (int v = 0; v < nV; ++v) {
                const Vector L = typeCDirection(profile.horizontalAngles[h], profile.verticalAngles[v]);
                const float expected = float(table[h * nV + v] * scale) / PI_F;
                // Adding zero changes no number, but NaN never compares equal to itself, so this
                // catches an undefined result in mode 0. Only modes 1 and 2 are compared with the
                // table.
                EXPECT_FLOAT_EQ(profile.getCandela(L, 0, false) + 0.0f,
                                profile.getCandela(L, 0, false));  // defined
                for (int mode = 1; mode <= 2; ++mode)
                    EXPECT_NEAR(profile.getCandela(L, mode, false), expected, 2e-3f * (1.0f + expected))
                        << path << " mode " << mode << " h " << h << " v " << v;
            }
    }
}

// ---- Evaluation ------------------------------------------------------------------------------

struct ProfileFile {
    // The constructor keeps the error instead of failing, since an ASSERT cannot be used in a
    // constructor. A test should therefore check error before it trusts the profile. The
    // destructor releases the record.
    explicit ProfileFile(const std::string& text) { error = profile.read(writeFile("eval.ies", text).c_str()); }
    ~ProfileFile() { releaseErrorRecord(error); }
    IESProfile profile;
    ErrorRecord* error = nullptr;
};

TEST(IESEvaluation, QuadrantMirrorsIntoEveryQuadrant) {
    ProfileFile f(typeCProfile("0 45 90", "0 30 90", 3, 3, "10 20 30 11 21 31 12 22 32"));
    ASSERT_EQ(f.error, nullptr);
    for (int mode = 0; mode <= 2; ++mode) {
        // b is a turned by half a circle, from 20 to 200 degrees, and c is a mirrored to 340
        // degrees. Both must fold back to 20, between the columns at 0 and 30, whatever the mode.
        const Vector a = typeCDirection(20, 50), b(-a.x, -a.y, a.z), c(a.x, -a.y, a.z);
        EXPECT_FLOAT_EQ(f.profile.getCandela(a, mode, false), f.profile.getCandela(b, mode, false)) << mode;
        EXPECT_FLOAT_EQ(f.profile.getCandela(a, mode, false), f.profile.getCandela(c, mode, false)) << mode;
    }
}

// A type A or B profile for one lateral half (horizontal 0 to 90 degrees) mirrors across its
// sideways axis (x for type A, y for type B), not front to back. The shared floodlight (type B)
// gives its 85 degree column, 67 cd straight out, at a lateral angle of -86 degrees too.
TEST(IESEvaluation, LateralHalvesFoldOnTheSidewaysAxis) {
    if (sharedProfiles().empty())
        GTEST_SKIP() << "no shared profiles in " QUIL_IES_PROFILES;
    IESProfile flood;
    ASSERT_EQ(readError(flood, QUIL_IES_PROFILES "/floodlight-1.ies"), "");
    ASSERT_EQ(flood.photometricType, 2);
    const float h = float(86.0 * M_PI / 180.0);  // the column of 85 degrees, read without blending
    for (float side : {1.0f, -1.0f})
        EXPECT_NEAR(flood.getCandela(Vector(0.0f, side * std::sin(h), -std::cos(h)), 0, false), 67.0f / float(M_PI),
                    1e-3f)
            << side;

    // Type A: horizontal 0, 45 and 90 degrees with 10, 20 and 30 cd at every vertical angle.
    ProfileFile a(typeCProfile("-90 0 90", "0 45 90", 3, 3, "10 10 10 20 20 20 30 30 30", 3));
    ASSERT_EQ(a.error, nullptr);
    const float q = float(M_PI / 4);
    for (float side : {1.0f, -1.0f}) {
        const Vector lateral45(side * std::sin(q), 0.0f, -std::cos(q));  // forward, 45 degrees aside
        EXPECT_NEAR(a.profile.getCandela(lateral45, 0, false), 20.0f / float(M_PI), 1e-5f) << side;
    }
    // Straight ahead is horizontal angle 0, so the first column answers with 10. Together with the
    // 20 found on both sides, this shows that the fold keeps the distance from the centre.
    EXPECT_NEAR(a.profile.getCandela(Vector(0.0f, 0.0f, -1.0f), 0, false), 10.0f / float(M_PI), 1e-5f);
}

TEST(IESEvaluation, FullCircleWrapsFrom350ToTheFirstColumn) {
    std::string horizontal, values;
    // Builds 36 columns from 0 to 350 with no closing column at 360. The first holds 100, the last
    // 50 and the others 70, so a result blended with a wrong neighbour would stand out.
    for (int h = 0; h <= 350; h += 10) {
        horizontal += std::to_string(h) + " ";
        values += h == 0 ? "100 100 " : (h == 350 ? "50 50 " : "70 70 ");
    }
    ProfileFile f(typeCProfile("0 90", horizontal, 2, 36, values));
    ASSERT_EQ(f.error, nullptr);
    EXPECT_FALSE(f.profile.mirrorA || f.profile.mirrorB);
    // Halfway between 350 (50) and 360, the first column again (100).
    EXPECT_NEAR(f.profile.getCandela(typeCDirection(355, 45), 1, false), 75.0f / PI_F, 1e-3f);
    // Mode 0 does not blend: at 355 it keeps the column at 350, so the result is 50 and not the
    // mean of 75.
    EXPECT_NEAR(f.profile.getCandela(typeCDirection(355, 45), 0, false), 50.0f / PI_F, 1e-4f);
}

TEST(IESEvaluation, OneValueEverywhere) {
    ProfileFile f(typeCProfile("0", "0", 1, 1, "42"));
    ASSERT_EQ(f.error, nullptr);
    for (int mode = 0; mode <= 2; ++mode)
        for (const Vector& L : {Vector(0, 0, -1), Vector(1, 0, 0), normalize(Vector(-1, 2, 3))})
            EXPECT_FLOAT_EQ(f.profile.getCandela(L, mode, false), 42.0f / PI_F);
    // The last argument set to true makes the upward direction dark. With false, the
    // upward-pointing vector in the loop above still receives the full 42 / pi.
    EXPECT_EQ(f.profile.getCandela(Vector(0, 0, 1), 2, true), 0.0f);
}

TEST(IESEvaluation, SmoothAlongFiveVerticalsLinearAcrossThreeHorizontals) {
    // Values quadratic in the vertical angle, linear in the horizontal one.
    std::string values;
    // The integer division is exact here: the vertical part is 0, 4, 16, 36 and 64, so column 0
    // holds 100, 104, 116, 136 and 164, and each further column adds 10.
    for (int h = 0; h < 3; ++h)
        for (int v = 0; v < 5; ++v)
            values += std::to_string(100 + 10 * h + (v * 20) * (v * 20) / 100) + " ";
    ProfileFile f(typeCProfile("0 20 40 60 80", "0 45 90", 5, 3, values));
    ASSERT_EQ(f.error, nullptr);
    // Horizontal: linear between columns 0 and 45 at 22.5 for each vertical knot.
    const float atKnot = f.profile.getCandela(typeCDirection(22.5, 40), 2, false) * PI_F;
    // 22.5 degrees lies halfway between the columns of 100 and 110, which gives 105, and the knot
    // at 40 degrees adds 16.
    EXPECT_NEAR(atKnot, 105.0f + 16.0f, 1e-3f);
    // Vertical: the curve passes through the knots and stays between its neighbours.
    const float between = f.profile.getCandela(typeCDirection(0, 30), 2, false) * PI_F;
    EXPECT_GT(between, 104.0f);
    EXPECT_LT(between, 116.0f);
    // Linear blending gives 110 at 30 degrees, midway between 104 and 116. Mode 2 has to differ
    // from it, or the smooth curve would not be in use at all.
    EXPECT_NE(between, f.profile.getCandela(typeCDirection(0, 30), 1, false) * PI_F);
}

TEST(IESEvaluation, HalfCircleProfileLooksUpItsOwnColumns) {
    // Columns at 90, 180 and 270 degrees; the other half circle is their mirror image.
    ProfileFile f(typeCProfile("0 90", "90 180 270", 2, 3, "10 10 20 20 30 30"));
    ASSERT_EQ(f.error, nullptr);
    ASSERT_EQ(f.profile.horizontalOffset, 90.0f);
    const struct {
        double h;
        float expected;
    } cases[] = {{90, 10}, {180, 20}, {270, 30}, {0, 20}, {135, 15}, {45, 15}, {315, 25}};
    // Angles outside 90 to 270 are mirrored first: 0 becomes 180 and reads 20, 45 becomes 135 and
    // reads 15, and 315 becomes 225 and reads 25. Both vertical values of a column are equal, so
    // the 45 degree vertical angle has no influence.
    for (const auto& c : cases)
        EXPECT_NEAR(f.profile.getCandela(typeCDirection(c.h, 45), 1, false) * PI_F, c.expected, 1e-3f) << c.h;
}

TEST(IESEvaluation, BeamOfAProfileDarkBeyondSixtyDegrees) {
    ProfileFile f(typeCProfile("0 30 60 61 90 180", "0", 6, 1, "100 100 100 0 0 0"));
    ASSERT_EQ(f.error, nullptr);
    float ratio = 0.0f, smallest = 0.0f;
    const float beam = f.profile.estimateBeam(0.002f, ratio, smallest);
    // The profile drops to zero between 60 and 61 degrees, so the half angle is taken as 60.5. The
    // result is the full angle in radians, about 2.11, and the tolerance of 0.04 is a little over
    // two degrees.
    EXPECT_NEAR(beam, 2.0f * 60.5f * PI_F / 180.0f, 0.04f);
    EXPECT_GE(ratio, 1.0f);
    EXPECT_GT(smallest, 0.0f);
}

TEST(IESEvaluation, ShapePointsWithinTheirShapes) {
    ProfileFile disc(typeCProfile("0", "0", 1, 1, "1", 1, "-0.3048 0 0"));
    ASSERT_EQ(disc.error, nullptr);
    // The fixture helper writes units type 2, so the test switches to type 1 by hand to bring in
    // the factor 0.3048.
    disc.profile.unitsType = 1;
    for (float a : {0.0f, 0.3f, 0.99f})
        for (float b : {0.0f, 0.5f, 0.75f}) {
            const Vector p = disc.profile.sampleShapePoint(a, b, 2.0f);
            // The diameter is 0.3048 in file units, so the radius is 0.1524. It is multiplied by
            // 0.3048 for the units and divided by the third argument, 2. The small allowance
            // covers float rounding.
            EXPECT_LE(std::hypot(p.x, p.y), 0.1524f * 0.3048f / 2.0f + 1e-7f);
            EXPECT_EQ(p.z, 0.0f);
        }
    ProfileFile rect(typeCProfile("0", "0", 1, 1, "1", 1, "0.5 0.2 0"));
    // The samples 1 and 0 map to opposite edges: (1 - 0.5) * 0.5 = 0.25 along x and (0 - 0.5) *
    // 0.2 = -0.1 along y. Here x follows the width and y the length.
    EXPECT_EQ(rect.profile.sampleShapePoint(1.0f, 0.0f, 1.0f), Vector(0.25f, -0.1f, 0.0f));
    ProfileFile point(typeCProfile("0", "0", 1, 1, "1"));
    EXPECT_EQ(point.profile.sampleShapePoint(0.3f, 0.7f, 1.0f), Vector());
}

TEST(IESEvaluation, ProfileBlockForTheGpu) {
    ProfileFile f(typeCProfile("0 45 90", "0 90", 3, 2, "1 2 3 4 5 6", 1, "0.5 0.2 0"));
    ASSERT_EQ(f.error, nullptr);
    RTLightRecord record{5, nullptr, 0};
    // The call fills in data and size. The block starts at word 31, leaving the words before it to
    // the light's own record, and the memory belongs to the caller, who frees it at the end of the
    // test.
    f.profile.buildRTProfileBlock(&record, 31);
    // After the 31 leading words come a header of 23, two horizontal angles, three vertical
    // angles, six candela values and two lookup tables of 30 cells, 125 words in all. The size
    // field counts bytes, hence the factor 4.
    const int words = 31 + 23 + 2 + 3 + 6 + 30 + 30;
    ASSERT_EQ(record.size, 4 * words);
    const float* block = static_cast<const float*>(record.data);
    // The positions in the header count from the start of the record, not of the block: 31 + 23 =
    // 54 for the horizontal angles, then 56, 59, 65 and 95 for the parts behind them. A change in
    // any part's length moves all the later positions.
    const float header[] = {1, 2, 3, 54, 56, 59, 23, 1, 1, 0, 0, 1, 90, 65, 95, 30, 30, 1, 1, 0.2f, 0.5f, 0, 2};
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(block[31 + i], header[i]) << i;
    EXPECT_EQ(block[54], 0.0f);
    EXPECT_EQ(block[55], 90.0f);
    EXPECT_EQ(block[58], 90.0f);
    EXPECT_EQ(block[59], 1.0f);
    EXPECT_EQ(block[64], 6.0f);
    // Lookups: 29 / 30 * 360 = 348 lies past 90 (index 1); 10 / 30 * 180 = 60 lies in [45, 90).
    EXPECT_EQ(block[65 + 29], 1.0f);
    EXPECT_EQ(block[95 + 10], 1.0f);
    // Cell 5 stands for 5 / 30 * 180 = 30 degrees, which lies in [0, 45), so it holds index 0.
    EXPECT_EQ(block[95 + 5], 0.0f);
    ::operator delete(record.data);
}

}  // namespace
