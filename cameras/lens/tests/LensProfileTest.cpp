// Measured lens profiles: every reading error, the fixed-size parts of a line, and the
// centring, scaling and turning of the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cameras/lens/MeasuredCameraDistortion.h"
#include "cameras/lens/tests/LensTestSupport.h"

namespace {

using namespace QUtils;
using namespace lenstest;

// Writes lens profile texts to temporary files, reads them back with readLensProfile and compares
// the outcome with values worked out in the test. Small builders assemble the texts from a shared
// header, sample lines and square grids. One test runs a table of texts against the expected error
// records. Another places a known grid on a shifted, turned and scaled screen and expects the
// plain grid back. The last compares computeFitError under identity coefficients with a sum taken
// directly over the samples, with and without an "Arry" line.
const char* const reader = "QUtils::MeasuredCameraDistortion::readLensProfile";
// Corners (-3, -4) and (3, 4) put the screen centre at (0, 0) with a half diagonal of 5, so a
// position of 1 in the file reads back as 0.2.
const std::string format = "Format: -3 -4 3 4\n";
const std::string data = "Data: X Y scrPosX scrPosY dstPosX dstPosY\n";
const std::string header = "LensProfile 1.0\n" + format + data;

std::string sampleLine(double column, double row, double mx, double my, double ex, double ey) {
    // A double printed with %.17g takes at most 24 characters, so six of them with spaces, newline
    // and terminator need 151 bytes.
    char line[256];
    // Seventeen significant digits bring back the exact double, so the text adds no rounding of
    // its own to the comparisons.
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g\n", column, row, mx, my, ex, ey);
    return line;
}

// A square grid of columns and rows -n..n whose measured and expected positions are (i, j).
std::string grid(int n) {
    std::string lines;
    // Columns run fastest: grid(1) gives nine lines from (-1, -1) to (1, 1), with the required (0,
    // 0) sample in the middle.
    for (int j = -n; j <= n; ++j)
        for (int i = -n; i <= n; ++i)
            lines += sampleLine(i, j, i, j, i, j);
    return lines;
}

std::string names(int count) {
    std::string text = "Data: X Y scrPosX scrPosY dstPosX dstPosY";
    // The six required names are already there, so numbering starts at 6: names(61) ends with
    // extra60. A count below 6 still gives six names.
    for (int i = 6; i < count; ++i)
        text += " extra" + std::to_string(i);
    return text + "\n";
}

std::string values(int count) {
    std::string text;
    // Only the later values carry a leading space, so the text can follow a prefix that ends in
    // one, as in the 60-column case.
    for (int i = 0; i < count; ++i)
        text += i ? " 0" : "0";
    return text + "\n";
}

// A code of 0 with an empty message marks a text that must be read without error.
struct ProfileCase {
    const char* name;
    std::string text;
    int code;
    std::string message;
};

std::vector<ProfileCase> profileCases() {
    std::string manyValues = "0 0 0 0 0 0";
    // Six values plus 94 more make a hundred, far above the six that the header names.
    for (int i = 6; i < 100; ++i)
        manyValues += " 1";
    std::string sixtyNames = "LensProfile\n" + format + names(60);
    // Two indices and 58 zeros fill the 60 named columns. Columns -2..2 of row 0 give five samples
    // with the centre among them, just enough for the file to be accepted.
    for (int i = 0; i < 5; ++i)
        sixtyNames += std::to_string(i - 2) + " 0 " + values(58);
    std::string tooMany = header;
    // The inclusive bound writes one sample more than maxLensProfileSamples.
    for (int i = 0; i <= maxLensProfileSamples; ++i)
        tooMany += "0 0 0 0 0 0\n";
    return {
        {"empty file", "", -2, "Short read"},
        {"first line without the word", "LensProfil\n" + format + data + grid(1), -3, "Format not recognized"},
        {"first line too long", "LensProfile" + std::string(1100, ' ') + "\n" + format + data + grid(1), -3,
         "Format not recognized"},
        {"a line too long", header + std::string(1020, ' ') + "0 0 0 0 0 0\n" + grid(1), -3, "Format not recognized"},
        {"sample column missing", "LensProfile\n" + format + "Data: X Y scrPosX scrPosY dstPosX\n" + grid(1), -4,
         "Bad format, `Data:' line contains insufficient info!"},
        {"later Data line names columns afresh",
         "LensProfile\n" + format + "Data: a b c d e f g h i dstPosY X\nData: X Y scrPosX scrPosY dstPosX other\n" + grid(1), -4,
         "Bad format, `Data:' line contains insufficient info!"},
        {"no Format line", "LensProfile\n" + data + grid(1), -5, "Bad format, `Format:' line was not present"},
        {"Format of three numbers", "LensProfile\nFormat: -3 -4 3\n" + data + grid(1), -5, "Bad format of `Format:' line"},
        {"Format of five numbers", "LensProfile\nFormat: -3 -4 3 4 5\n" + data + grid(1), -5, "Bad format of `Format:' line"},
        {"bad Format number", "LensProfile\nFormat: -3 -4 x 4\n" + data + grid(1), -8,
         "Bad floating-point number in `Format:' line"},
        {"Format number not finite", "LensProfile\nFormat: -3 nan 3 4\n" + data + grid(1), -8,
         "Bad floating-point number in `Format:' line"},
        {"bad Arry number", header + "Arry: 0 0 a 0\n" + grid(1), -8, "Bad floating-point number in `Format:' line"},
        {"Arry index beyond int", header + "Arry: 0 0 3000000000 0\n" + grid(1), -8,
         "Bad floating-point number in `Format:' line"},
        {"bad data number", header + "0 0 0 0 0 0\n1 0 x 0 1 0\n" + grid(1), -8, "Bad floating-point number at line #5"},
        {"data number overflowing", header + "0 0 0 0 0 0\n1 0 1e999 0 1 0\n" + grid(1), -8,
         "Bad floating-point number at line #5"},
        {"data number infinite", header + "0 0 0 0 0 0\n1 0 1 0 -inf 0\n" + grid(1), -8, "Bad floating-point number at line #5"},
        {"grid index beyond int", header + "-2147483648 0 0 0 0 0\n" + grid(1), -8, "Bad floating-point number at line #4"},
        {"61 names", "LensProfile\n" + format + names(61) + values(61), -12, "Too many dataItems: 61\n"},
        {"short data line", header + "0 0 0 0 0 0\n1 0 1 0 1\n" + grid(1), -13, "Error on line 5: expected 6 doubles, got 5"},
        {"blank line after the header", header + "\n" + grid(1), -13, "Error on line 4: expected 6 doubles, got 0"},
        {"a hundred values on a line", header + manyValues + "\n" + grid(1), -13,
         "Error on line 4: expected 6 doubles, got 100"},
        {"four samples with the centre", header + "0 0 0 0 0 0\n1 0 1 0 1 0\n0 1 0 1 0 1\n1 1 1 1 1 1\n", -14,
         "Too little data points given"},
        {"more samples than the reader keeps", tooMany, -14, "Too many data points given (at most 100000)"},
        {"no centre sample", header + "1 0 1 0 1 0\n0 1 0 1 0 1\n1 1 1 1 1 1\n-1 0 -1 0 -1 0\n0 -1 0 -1 0 -1\n", -15,
         "The central grid point (0, 0) was not present"},
        {"zero screen", "LensProfile\nFormat: 1 2 1 2\n" + data + grid(1), -21, "Screen size is zero"},
        {"60 names", sixtyNames, 0, ""},
        {"five samples, other header names and an Arry line of three", "xx LensProfile xx\nLens: 50mm f/2\nArry: 1 2 3\n" + format +
             data + "0 0 0 0 0 0\n1 0 1 0 1 0\n0 1 0 1 0 1\n-1 0 -1 0 -1 0\n0 -1 0 -1 0 -1\n", 0, ""},
        {"words that begin with a number", header + "0 0 0x0 0 0abc 0\n" + grid(1), 0, ""},
    };
}

TEST(LensProfile, ReportsEachFaultWithItsCodeAndText) {
    for (const ProfileCase& c : profileCases()) {
        SCOPED_TRACE(c.name);
        // A new reader and sample table for each case keep one text's result out of the next.
        MeasuredCameraDistortion distortion;
        LensProfileSamples samples(100);
        ErrorRecordRef error;
        // The record starts out filled, so a successful read passes only if it clears the old
        // error.
        makeErrorRecord(error, "earlier", 1, "an earlier error does not stay");
        // Each case overwrites the same file. The temporary path string lives until the end of the
        // full expression, so its c_str() stays valid throughout the call.
        distortion.readLensProfile(error, writeFixture("case.txt", c.text).c_str(), samples);
        // Success maps to the same value that errorText gives for an empty record, so one
        // comparison serves both outcomes.
        const ErrorText expected = c.code ? ErrorText{reader, c.code, c.message} : ErrorText{"", 0, ""};
        EXPECT_EQ(errorText(error), expected);
    }
    // Kept out of the table because the table writes a file for each case, and because this
    // message contains a path known only at run time.
    const std::string missing = missingPath();
    MeasuredCameraDistortion distortion;
    LensProfileSamples samples(100);
    ErrorRecordRef error;
    distortion.readLensProfile(error, missing.c_str(), samples);
    EXPECT_EQ(errorText(error), (ErrorText{reader, -1, "Cannot open input file `" + missing + "'"}));
}

// The grid (i, j) · 0.5 for i, j in -2..2, with its measured positions turned by -theta, moved
// by (sx, sy) and placed on a screen of centre (cx, cy) and half diagonal h.
std::string movedGrid(double theta, double sx, double sy, double cx, double cy, double h) {
    char formatLine[160];
    // Half sides of 0.6h and 0.8h give a half diagonal of exactly h, since 0.36 + 0.64 = 1. Centre
    // (320, 240) with h = 400 gives corners (80, -80) and (560, 560).
    std::snprintf(formatLine, sizeof formatLine, "Format: %.17g %.17g %.17g %.17g\n", cx - 0.6 * h, cy - 0.8 * h,
                  cx + 0.6 * h, cy + 0.8 * h);
    std::string text = "LensProfile\n" + std::string(formatLine) + data;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const double px = 0.5 * i, py = 0.5 * j;
            // The measured point is turned about the grid's own centre, before scaling and
            // shifting, so the centre sample shows the shift alone.
            const double mx = px * std::cos(theta) + py * std::sin(theta), my = -px * std::sin(theta) + py * std::cos(theta);
            // Only the measured position gets the shift. With the second move, sample (0, 0) is
            // measured at (327, 237) but expected at (320, 240).
            text += sampleLine(i, j, mx * h + cx + sx, my * h + cy + sy, px * h + cx, py * h + cy);
        }
    return text;
}

TEST(LensProfile, CentresScalesAndTurnsTheMeasuredGrid) {
    // The first move changes nothing; the other two turn in opposite directions, on a screen much
    // larger and one smaller than the unit size.
    const struct {
        double theta, sx, sy, cx, cy, h;
    } moves[] = {{0.0, 0.0, 0.0, 0.0, 0.0, 1.0}, {0.1, 7.0, -3.0, 320.0, 240.0, 400.0}, {-0.3, -0.02, 0.05, -5.0, 2.0, 0.25}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.theta);
        MeasuredCameraDistortion distortion;
        LensProfileSamples samples(100);
        ErrorRecordRef error;
        distortion.readLensProfile(error, writeFixture("moved.txt", movedGrid(m.theta, m.sx, m.sy, m.cx, m.cy, m.h)).c_str(),
                                   samples);
        // The message is evaluated only when the assertion fails, so the empty record of a good
        // read is not dereferenced.
        ASSERT_TRUE(error.empty()) << error->message;
        // Stops the test on a wrong count, since the loop below indexes 25 samples.
        ASSERT_EQ(samples.count(), 25);
        for (int s = 0; s < 25; ++s) {
            const LensProfileSample& sample = samples[s];
            // Samples keep the order of the file: s = 7 is column 7 % 5 - 2 = 0 and row 7 / 5 - 2
            // = -1.
            EXPECT_EQ(sample.column, s % 5 - 2);
            EXPECT_EQ(sample.row, s / 5 - 2);
            for (int axis = 0; axis < 2; ++axis) {
                const double p = 0.5 * (axis ? sample.row : sample.column);
                // Expected positions lose only centre and scale: x = -80 on the second screen
                // gives (-80 - 320) / 400 = -1, the position of column -2.
                EXPECT_NEAR(sample.expected[axis], p, 1e-12) << s;
                // Measured positions reach the same value only once the shift and the turn are
                // undone as well.
                EXPECT_NEAR(sample.measured[axis], p, 1e-12) << s;
            }
        }
    }
}

// Squared distances between measured and expected positions over the samples that pass.
template <class Pass>
double squaredDistances(const LensProfileSamples& samples, Pass pass) {
    // A plain sum without weights or averaging, the quantity computeFitError must equal under
    // identity coefficients.
    double total = 0.0;
    for (int i = 0; i < samples.count(); ++i)
        if (pass(samples[i])) {
            const double dx = samples[i].measured[0] - samples[i].expected[0];
            const double dy = samples[i].measured[1] - samples[i].expected[1];
            total += dx * dx + dy * dy;
        }
    return total;
}

TEST(LensProfile, TheGridBorderAddsNothingToTheError) {
    // Measured positions 5% out from the expected ones.
    std::string lines;
    // With the half diagonal of 5, each sample is off by 0.01 times its grid index on each axis.
    // The squares of all 25 samples add up to about 0.01.
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            lines += sampleLine(i, j, 1.05 * i, 1.05 * j, i, j);
    const double identity[LENS_COEFFICIENTS] = {1, 0, 0, 1, 0, 0};

    MeasuredCameraDistortion distortion;
    LensProfileSamples samples(100);
    ErrorRecordRef error;
    distortion.readLensProfile(error, writeFixture("border.txt", header + lines).c_str(), samples);
    ASSERT_TRUE(error.empty());
    const double all = squaredDistances(samples, [](const LensProfileSample&) { return true; });
    EXPECT_GT(all, 0.0);
    EXPECT_DOUBLE_EQ(distortion.computeFitError(samples, identity), all);  // no "Arry" line: nothing left out

    // All limits at 0 leave out the whole of column 0 and row 0, not just the centre: 16 samples
    // remain, with a sum of about 0.008.
    distortion.readLensProfile(error, writeFixture("border0.txt", header + "Arry: 0 0 0 0\n" + lines).c_str(), samples);
    ASSERT_TRUE(error.empty());
    const double inside = squaredDistances(samples, [](const LensProfileSample& s) { return s.column != 0 && s.row != 0; });
    EXPECT_LT(inside, all);
    EXPECT_DOUBLE_EQ(distortion.computeFitError(samples, identity), inside);

    // The numbers are first column, first row, last column, last row. Rows -2 and 2 lie beyond the
    // limits and still count, so columns -1..1 of rows -2, 0 and 2 remain, adding up to about
    // 0.003.
    distortion.readLensProfile(error, writeFixture("border2.txt", header + "Arry: -2 -1 2 1\n" + lines).c_str(), samples);
    ASSERT_TRUE(error.empty());
    const double innerBlock = squaredDistances(samples, [](const LensProfileSample& s) {
        return s.column != -2 && s.column != 2 && s.row != -1 && s.row != 1;
    });
    EXPECT_DOUBLE_EQ(distortion.computeFitError(samples, identity), innerBlock);
    double k[LENS_COEFFICIENTS];
    distortion.getCoefficients(k);
    EXPECT_EQ(std::vector<double>(k, k + 6), std::vector<double>(identity, identity + 6));  // the error's coefficients stay
}

}  // namespace
