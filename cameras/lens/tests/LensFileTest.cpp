// .qulens lens files, the choice of coefficients per focal length and the pixel mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "cameras/lens/MeasuredCameraDistortion.h"
#include "cameras/lens/tests/LensTestSupport.h"
#include "core/tests/CommaLocale.h"

namespace {

using namespace QUtils;
using namespace lenstest;

// The origin that errors of the .qulens reader carry; init reports its own failures under another
// one.
const char* const loader = "QUtils::loadDistortionProfile";

// One complete entry that sets every key, so the first case checks each field of the calibration
// at once.
const std::string partExample =
    "version 0.1\n"
    "# Calibration photo #1 begin\n"
    "calibrationPhotoFile=photo_35mm.jpg\n"
    "focalLength=35\n"
    "flags=1\n"
    "k0=1.0\n"
    "k1=-0.052\n"
    "k2=0.0031\n"
    "squeeze=1\n"
    "lambda_x=0\n"
    "lambda_y=0\n"
    "# Calibration photo #1 end\n";

std::string entry(const std::string& body, int number = 1) {
    const std::string n = std::to_string(number);
    return "# Calibration photo #" + n + " begin\n" + body + "# Calibration photo #" + n + " end\n";
}

// What one table entry must hold after reading. The numbers are compared exactly, not within a
// tolerance.
struct Expected {
    double k[LENS_COEFFICIENTS];
    float focalLength;
    int flags;
    std::string photo;
};

// One file text with its outcome. An empty error means that reading succeeds; the entries are what
// the table holds afterwards, also when reading failed.
struct LensFileCase {
    const char* name;
    std::string text;
    ErrorText error;
    std::vector<Expected> entries;
};

// An entry that was begun but got no value: identity coefficients, focal length 0, no flags and no
// photo. It is also what remains when the first line of a body fails, since the begin line has
// already added the entry.
const Expected defaults{{1, 0, 0, 1, 0, 0}, 0.0f, 0, ""};

std::vector<LensFileCase> lensFileCases() {
    // The key and its equals sign take 21 characters, so 1002 are left for the name and the whole
    // line has exactly 1023, the longest that is accepted. The table keeps 259 of them, because
    // the field has 260 characters including the terminator.
    const std::string longName(1023 - std::string("calibrationPhotoFile=").size(), 'n');
    // The overflow cases each pass the limit of their own type: 400 nines exceed the largest
    // double, 1 followed by 40 zeros fits a double but not a float, and 99999999999 does not fit a
    // 32-bit int. A fraction in flags is cut off, so 3.9 reads as 3, and a lone sign reads as 0.
    return {
        {"part example", partExample, {}, {{{1.0, -0.052, 0.0031, 1, 0, 0}, 35.0f, 1, "photo_35mm.jpg"}}},
        {"version 1.0", "version 1.0\n" + entry("k1=0.1\n"),
         {loader, 102, "Unsupported .qulens file format - it is version 1.0, expected 0.x"}, {}},
        {"bare version", "version\n", {loader, 102, "Unsupported .qulens file format - it is version 42.5, expected 0.x"}, {}},
        {"no version line", "# Calibration photo #1 begin\n",
         {loader, 102, "Unsupported .qulens file format - it is version 42.5, expected 0.x"}, {}},
        {"any minor version", "version 0.77\n" + entry("k2=0.25\n"), {}, {{{1, 0, 0.25, 1, 0, 0}, 0.0f, 0, ""}}},
        {"keys outside entries and a space before = are ignored",
         "version 0.2\nk1=0.5\nfocalLength=10\n" + entry("focalLength =35\nk1=-0.1\n# Calibration photo #1 middle\n") +
             "k2=0.7\nflags=1\n",
         {}, {{{1, -0.1, 0, 1, 0, 0}, 0.0f, 0, ""}}},
        {"exponent fails on its zero-based line", "version 0.1\n" + entry("k1=1e-3\n"), {loader, 103, "Bad format on line 2"},
         {defaults}},
        {"short forms and lone signs", "version 0.1\n" + entry("k0=1.\nk1=.5\nk2=-\nsqueeze=+\nlambda_x=-.25\nflags=3.9\n"),
         {}, {{{1, 0.5, 0, 0, -0.25, 0}, 0.0f, 3, ""}}},
        {"empty file", "", {}, {}},
        {"entries before a failing line stay",
         "version 0.1\n" + entry("focalLength=24\nk1=0.25\n") + entry("k2=abc\n", 2),
         {loader, 103, "Bad format on line 6"}, {{{1, 0.25, 0, 1, 0, 0}, 24.0f, 0, ""}, defaults}},
        {"spaces or an empty value fail", "version 0.1\n" + entry("k1= 0.5\n"), {loader, 103, "Bad format on line 2"}, {defaults}},
        {"empty value", "version 0.1\n" + entry("squeeze=\n"), {loader, 103, "Bad format on line 2"}, {defaults}},
        {"carriage returns end lines", "version 0.1\r\n# Calibration photo #1 begin\r\nk1=0.5\r\nfocalLength=50\r\n", {},
         {{{1, 0.5, 0, 1, 0, 0}, 50.0f, 0, ""}}},
        {"number overflowing to infinity", "version 0.1\n" + entry("k1=" + std::string(400, '9') + "\n"),
         {loader, 103, "Bad format on line 2"}, {defaults}},
        {"focal length beyond float", "version 0.1\n" + entry("focalLength=1" + std::string(40, '0') + "\n"),
         {loader, 103, "Bad format on line 2"}, {defaults}},
        {"flags beyond int", "version 0.1\n" + entry("flags=99999999999\n"), {loader, 103, "Bad format on line 2"}, {defaults}},
        {"line of 1023 characters", "version 0.1\n" + entry("calibrationPhotoFile=" + longName + "\n"), {},
         {{{1, 0, 0, 1, 0, 0}, 0.0f, 0, std::string(259, 'n')}}},
        {"line over 1023 characters fails whole",
         "version 0.1\n" + entry("calibrationPhotoFile=" + longName + "k1=5\n"), {loader, 103, "Bad format on line 2"},
         {defaults}},
    };
}

TEST(LensFile, ReadsEntriesAndReportsEachFault) {
    for (const LensFileCase& c : lensFileCases()) {
        SCOPED_TRACE(c.name);
        LensCalibrationTable table(100);
        table.setCount(3);  // emptied by the reader
        ErrorRecordRef error;
        // Starting from a filled table and a set error shows that the reader resets both, even for
        // a file in which it finds nothing.
        makeErrorRecord(error, "earlier", 1, "an earlier error does not stay");
        loadDistortionProfile(error, writeFixture("case.qulens", c.text).c_str(), table);
        EXPECT_EQ(errorText(error), c.error);
        // This has to stop the test on a mismatch, because the loop indexes the expected entries
        // by the table's count.
        ASSERT_EQ(table.count(), int(c.entries.size()));
        for (int i = 0; i < table.count(); ++i) {
            const Expected& e = c.entries[i];
            for (int j = 0; j < LENS_COEFFICIENTS; ++j)
                EXPECT_EQ(table[i].coefficients[j], e.k[j]) << "entry " << i << " coefficient " << j;
            EXPECT_EQ(table[i].focalLength, e.focalLength);
            EXPECT_EQ(table[i].flags, e.flags);
            // Building the string relies on a terminator inside the array, which the case with the
            // longest name puts to the test.
            EXPECT_EQ(std::string(table[i].calibrationPhotoFile), e.photo);
        }
    }
}

// The same missing path gives two different errors: the reader reports its own code 101, while
// init fails with -1 at its first look at the file, before any parser is called.
TEST(LensFile, UnopenableFilesAndTheEntryLimit) {
    const std::string missing = missingPath();
    LensCalibrationTable table(100);
    ErrorRecordRef error;
    loadDistortionProfile(error, missing.c_str(), table);
    EXPECT_EQ(errorText(error), (ErrorText{loader, 101, "Cannot open lens file `" + missing + "'"}));

    MeasuredCameraDistortion distortion;
    distortion.init(error, missing.c_str());
    EXPECT_EQ(errorText(error),
              (ErrorText{"QUtils::MeasuredCameraDistortion::init", -1, "Cannot open input file `" + missing + "'"}));

    // One calibration more than the reader keeps fails on the line that begins it.
    std::string many = "version 0.1\n";
    for (int i = 0; i <= maxLensCalibrations; ++i)
        many += "# Calibration photo #1 begin\n";
    loadDistortionProfile(error, writeFixture("many.qulens", many).c_str(), table);
    EXPECT_EQ(errorText(error), (ErrorText{loader, 103, "Bad format on line " + std::to_string(maxLensCalibrations + 1)}));
    EXPECT_EQ(table.count(), maxLensCalibrations);
}

// ---- Focal lengths ------------------------------------------------------------------------------

const double coefficients24[LENS_COEFFICIENTS] = {0.99, -0.05, 0.004, 1.01, 0.02, -0.03};
// Differs from the 24 mm set in every coefficient, so a value taken from the wrong entry or left
// uninterpolated shows up.
const double coefficients50[LENS_COEFFICIENTS] = {1.02, 0.03, -0.002, 0.98, -0.01, 0.05};

// Fixed notation matters because the reader refuses exponents. Four decimals lose nothing of the
// coefficients used here, which have at most three, so tests may compare them exactly. The focal
// length is printed with %g, which stays free of exponents for the small values passed in.
std::string calibration(int number, double focalLength, int flags, const double* k) {
    char body[512];
    std::snprintf(body, sizeof body, "focalLength=%g\nflags=%d\nk0=%.4f\nk1=%.4f\nk2=%.4f\nsqueeze=%.4f\nlambda_x=%.4f\nlambda_y=%.4f\n",
                  focalLength, flags, k[0], k[1], k[2], k[3], k[4], k[5]);
    return entry(body, number);
}

// A distortion loaded from the given entries through init, as a caller would do it. Loading
// selects nothing, so the coefficients stay at the identity until at() is called.
struct Lens {
    explicit Lens(const std::string& entries) {
        distortion.init(error, writeFixture("zoom.qulens", "version 0.1\n" + entries).c_str());
        EXPECT_TRUE(error.empty());
    }
    // Returns the current coefficients after the selection, which are the earlier ones when the
    // table offers nothing for this focal length.
    std::vector<double> at(float focalLength) {
        distortion.selectFocalLength(focalLength);
        std::vector<double> k(LENS_COEFFICIENTS);
        distortion.getCoefficients(k.data());
        return k;
    }
    MeasuredCameraDistortion distortion;
    ErrorRecordRef error;
};

std::vector<double> asVector(const double* k) { return std::vector<double>(k, k + LENS_COEFFICIENTS); }

TEST(LensFocalLength, InterpolatesBetweenTheNearestUsableEntries) {
    // Entries farther away come first, and an equally near later one does not replace them.
    const double far[LENS_COEFFICIENTS] = {5, 5, 5, 5, 5, 5};
    // For 35 mm the lower neighbour moves from 10 to 24 and stays with the first entry at 24; the
    // upper one moves from 80 to 50. The entry at 30 is nearer but has bit 0 clear, so it is
    // passed over. Picking any wrong entry would bring in the fives.
    Lens lens(calibration(1, 10, 1, far) + calibration(2, 24, 1, coefficients24) + calibration(3, 24, 1, far) +
              calibration(4, 80, 1, far) + calibration(5, 50, 1, coefficients50) + calibration(6, 30, 0, far));
    // Computed in float, as the selection does, so that both round alike. With t about 0.423, k0
    // becomes roughly 0.577 * 0.99 + 0.423 * 1.02 = 1.0027.
    const float t = (35.0f - 24.0f) / (50.0f - 24.0f);
    EXPECT_EQ(t, 11.0f / 26.0f);
    const std::vector<double> k = lens.at(35.0f);
    for (int j = 0; j < LENS_COEFFICIENTS; ++j)
        EXPECT_NEAR(k[j], (1.0 - t) * coefficients24[j] + t * coefficients50[j], 1e-12) << j;
}

TEST(LensFocalLength, CopiesOneEntryOrKeepsTheCoefficients) {
    // Only the 24 mm entry may serve as a neighbour; the one at 50 can be reached by its exact
    // focal length alone.
    Lens lens(calibration(1, 24, 1, coefficients24) + calibration(2, 50, 0, coefficients50));
    EXPECT_EQ(lens.at(35.0f), asVector(coefficients24));  // the only usable neighbour
    EXPECT_EQ(lens.at(50.0f), asVector(coefficients50));  // an exact focal length, whatever its flags
    EXPECT_EQ(lens.at(10.0f), asVector(coefficients24));  // only one usable entry above

    // Flags of 2 leave bit 0 clear, so neither entry is usable as a neighbour, although other bits
    // are set.
    Lens unusable(calibration(1, 24, 0, coefficients24) + calibration(2, 50, 2, coefficients50));
    // With no neighbour nothing is written, and the identity from the constructor is still there.
    EXPECT_EQ(unusable.at(35.0f), std::vector<double>({1, 0, 0, 1, 0, 0}));
    unusable.at(24.0f);
    EXPECT_EQ(unusable.at(35.0f), asVector(coefficients24));  // stays as the last selection left it
    // Every comparison with NaN is false, so it matches no entry and finds no neighbour on either
    // side.
    EXPECT_EQ(unusable.at(NAN), asVector(coefficients24));
}

TEST(LensFocalLength, ALensFileLeavesTheCoefficientsAndAProfileTheTable) {
    Lens lens(calibration(1, 24, 1, coefficients24));
    lens.at(24.0f);
    // The second file holds only 70 mm. A count of 1 afterwards shows that the table was replaced
    // rather than extended, while the coefficients remain those selected from the first file.
    lens.distortion.init(lens.error, writeFixture("other.qulens", "version 0.1\n" + calibration(1, 70, 1, coefficients50)).c_str());
    ASSERT_TRUE(lens.error.empty());
    std::vector<double> k(LENS_COEFFICIENTS);
    lens.distortion.getCoefficients(k.data());
    EXPECT_EQ(k, asVector(coefficients24));
    ASSERT_EQ(lens.distortion.calibrations().count(), 1);
    EXPECT_EQ(lens.distortion.calibrations()[0].focalLength, 70.0f);

    // The first line does not begin with "version", so this goes to the profile reader, which
    // fails. Neither that failure nor the next one may touch the table.
    lens.distortion.init(lens.error, writeFixture("short.txt", "LensProfile\n").c_str());
    EXPECT_EQ(lens.error->code, -14);
    EXPECT_EQ(lens.distortion.calibrations().count(), 1);
    // An empty file is taken for a profile, not a lens file.
    lens.distortion.init(lens.error, writeFixture("empty.qulens", "").c_str());
    EXPECT_EQ(errorText(lens.error), (ErrorText{"QUtils::MeasuredCameraDistortion::readLensProfile", -2, "Short read"}));
}

// ---- Pixel mapping ---------------------------------------------------------------------------

// The frame's 1/R is single precision: a few 1e-5 pixels at the image's edge.
const double pixelTolerance = 1e-4;

TEST(LensPixels, MapsInTheFrameOfTheHalfDiagonal) {
    MeasuredCameraDistortion distortion;
    // The centre is (320, 240) and the half diagonal is the root of 320² + 240², exactly 400,
    // which keeps the expected positions easy to work out.
    distortion.setImageSize(640, 480);
    const double barrel[LENS_COEFFICIENTS] = {1, 0.1, 0, 1, 0, 0};
    double x, y;
    // (720, 240) lies at normalised (1, 0) when R = 400: x' = 1 + 0.1.
    distortion.distortPixel(720, 240, barrel, x, y);
    EXPECT_NEAR(x, 1.1 * 400 + 320, pixelTolerance);
    // Exact, because y starts at 0 from the centre and the polynomial multiplies by it.
    EXPECT_EQ(y, 240.0);
    // (320, 640) lies at (0, 1): y' = 1 + squeeze (k1 (1 + lambda_y) + k2).
    const double skew[LENS_COEFFICIENTS] = {0.9, 0.2, 0.05, 1.5, 0.3, -0.5};
    // Here k0 is 0.9 and 1 + lambda_y is 0.5, so y' = 0.9 + 1.5 * (0.1 + 0.05) = 1.125 and the
    // pixel lands at 1.125 * 400 + 240 = 690.
    distortion.distortPixel(320, 640, skew, x, y);
    EXPECT_EQ(x, 320.0);
    EXPECT_NEAR(y, (0.9 + 1.5 * (0.2 * 0.5 + 0.05)) * 400 + 240, pixelTolerance);

    // The centre has to stay in place for any finite coefficients, since each output is its input
    // coordinate times a factor and both inputs are 0. The sets are deliberately extreme.
    const double sets[][LENS_COEFFICIENTS] = {{1, 0, 0, 1, 0, 0}, {0.5, 3, -2, 0.1, 7, -9}, {-1, 1e6, 1e6, 1e6, 1e6, 1e6}};
    for (const auto& k : sets) {
        distortion.distortPixel(320, 240, k, x, y);
        EXPECT_EQ(x, 320.0);
        EXPECT_EQ(y, 240.0);
    }
    const double identity[LENS_COEFFICIENTS] = {1, 0, 0, 1, 0, 0};
    // The range reaches beyond the 640 by 480 image on all sides, as the mapping does not clip
    // positions to it.
    for (double px = -100; px <= 740; px += 37.5)
        for (double py = -50; py <= 530; py += 29) {
            distortion.distortPixel(px, py, identity, x, y);
            EXPECT_NEAR(x, px, pixelTolerance);
            EXPECT_NEAR(y, py, pixelTolerance);
        }
}

TEST(LensPixels, AnEmptyImageLeavesPixelsAlone) {
    MeasuredCameraDistortion distortion;
    // These coefficients would move the pixels if they were applied, so unchanged values can only
    // come from the early return.
    const double barrel[LENS_COEFFICIENTS] = {1, 0.1, 0.01, 1, 0, 0};
    double x, y;
    distortion.distortPixel(3, 4, barrel, x, y);  // before any image size
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, 4.0);
    // A zero size makes the radius 0 and its inverse infinite. The mapping tests the radius and
    // hands the position back before the two can meet in a product that is not a number.
    distortion.setImageSize(0, 0);
    distortion.distortPixel(12.5, -7, barrel, x, y);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, -7.0);
}

// ---- Locale --------------------------------------------------------------------------------

TEST(LensLocale, CommaDecimalLocaleStillReadsPointsOnEveryThread) {
    // The numbers 1.5 and 2.5 are exact in binary and have a fraction, so parsing that stopped at
    // the point would give 1 and 2 and fail the comparison.
    const std::string lensFile = writeFixture("locale.qulens", "version 0.1\n" + entry("k1=1.5\nfocalLength=2.5\n"));
    // The corners (-1.5, -2) and (1.5, 2) give a half diagonal of 2.5. Appending ".5" to the index
    // yields -1.5, 0.5 and 1.5, and the nested loops make (1, 1) the last of the nine samples.
    std::string profile = "LensProfile\nFormat: -1.5 -2 1.5 2\nData: X Y scrPosX scrPosY dstPosX dstPosY\n";
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            profile += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(i) + ".5 " + std::to_string(j) +
                       ".5 " + std::to_string(i) + ".5 " + std::to_string(j) + ".5\n";
    const std::string profileFile = writeFixture("locale.txt", profile);

    CommaLocale comma;
    // Without such a locale the reads below would pass whatever the parser does, so the test is
    // skipped rather than reported as passed.
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    // The index is captured by value because the loop goes on changing it while the threads run.
    // Each thread writes just its own element of ok, so no lock is needed.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            int good = 0;
            // Each round adds one point for the lens file and one for the profile, which makes 40
            // for a thread whose 20 rounds all succeed.
            for (int round = 0; round < 20; ++round) {
                LensCalibrationTable table(100);
                ErrorRecordRef error;
                loadDistortionProfile(error, lensFile.c_str(), table);
                good += error.empty() && table.count() == 1 && table[0].coefficients[LENS_K1] == 1.5 &&
                        table[0].focalLength == 2.5f;
                MeasuredCameraDistortion distortion;
                LensProfileSamples samples(100);
                distortion.readLensProfile(error, profileFile.c_str(), samples);
                // Half diagonal 2.5; the sample (1, 1) was at (1.5, 1.5).
                good += error.empty() && samples.count() == 9 && samples[8].expected[0] == 1.5 / 2.5;
            }
            ok[t] = good;
        });
    // Joining first makes the results complete and visible here, and keeps the test's checks on
    // the main thread.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(ok[t], 40) << "thread " << t;
}

}  // namespace
