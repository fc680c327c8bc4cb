// The distortion fit: coefficients recovered from profiles made with known ones, the median,
// and the search's determinism, start and fixed length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cameras/lens/DistortionSimplex.h"
#include "cameras/lens/MeasuredCameraDistortion.h"
#include "cameras/lens/tests/LensTestSupport.h"

namespace {

using namespace QUtils;
using namespace lenstest;

// A profile whose expected positions are the polynomial k applied to a symmetric grid of
// measured positions (normalised coordinates, screen "Format: -3 -4 3 4", half diagonal 5),
// so that reading it leaves the positions where they are.
std::string profileFrom(const double* k, int n) {
    std::string text = "LensProfile\nFormat: -3 -4 3 4\nData: X Y scrPosX scrPosY dstPosX dstPosY\n";
    for (int j = -n; j <= n; ++j)
        for (int i = -n; i <= n; ++i) {
            const double mx = 0.6 * i / n, my = 0.6 * j / n;
            double ex, ey;
            applyLensPolynomial(k, mx, my, ex, ey);
            char line[256];
            std::snprintf(line, sizeof line, "%d %d %.17g %.17g %.17g %.17g\n", i, j, 5 * mx, 5 * my, 5 * ex, 5 * ey);
            text += line;
        }
    return text;
}

struct Profile {
    explicit Profile(const double* k, int n = 5) : path(writeFixture("fit.txt", profileFrom(k, n))) {
        MeasuredCameraDistortion reader;
        reader.readLensProfile(error, path.c_str(), samples);
        EXPECT_TRUE(error.empty());
    }
    std::string path;
    ErrorRecordRef error;
    LensProfileSamples samples{100};
};

std::vector<double> coefficientsOf(const MeasuredCameraDistortion& distortion) {
    std::vector<double> k(LENS_COEFFICIENTS);
    distortion.getCoefficients(k.data());
    return k;
}

// 220 iterations bring the positions within 5e-4 of the half diagonal (0.2 pixels when R = 400)
// and k0, k1, k2 close; squeeze and the lambdas act only through the small k1 and k2 terms, so
// they come back more loosely.
TEST(LensFit, RecoversTheCoefficientsOfAGeneratedProfile) {
    const double lenses[][LENS_COEFFICIENTS] = {
        {1.0, -0.05, 0.01, 1.0, 0.0, 0.0},   {0.98, 0.04, -0.01, 1.0, 0.0, 0.0},   {1.01, -0.03, 0.005, 1.0, 0.0, 0.0},
        {1.0, -0.2, 0.05, 1.05, 0.1, -0.1}, {0.99, 0.15, -0.03, 0.95, -0.1, 0.05},
    };
    const double tolerance[LENS_COEFFICIENTS] = {2e-4, 5e-3, 1e-3, 0.03, 0.03, 0.03};
    for (const auto& k : lenses) {
        SCOPED_TRACE(k[1]);
        Profile profile(k);
        MeasuredCameraDistortion distortion;
        distortion.init(profile.error, profile.path.c_str());
        ASSERT_TRUE(profile.error.empty());
        const std::vector<double> fitted = coefficientsOf(distortion);
        for (int j = 0; j < LENS_COEFFICIENTS; ++j)
            EXPECT_NEAR(fitted[j], k[j], tolerance[j]) << "coefficient " << j;
        for (int i = 0; i < profile.samples.count(); ++i) {
            const LensProfileSample& s = profile.samples[i];
            double fx, fy;
            applyLensPolynomial(fitted.data(), s.measured[0], s.measured[1], fx, fy);
            EXPECT_LT(std::hypot(fx - s.expected[0], fy - s.expected[1]), 5e-4) << "sample " << i;
        }
    }
}

TEST(LensFit, MedianOfOddEvenAndEmptyTables) {
    Table<double> values(4);
    for (double v : {3.0, -1.0, 2.0})
        values.append(v);
    EXPECT_EQ(medianOf(values), 2.0);
    EXPECT_EQ(std::vector<double>(values.data(), values.data() + 3), std::vector<double>({-1.0, 2.0, 3.0}));  // sorted in place
    values.append(10.0);
    EXPECT_EQ(medianOf(values), 2.5);
    values.setCount(0);
    EXPECT_EQ(medianOf(values), 0.0);
    // Values that are not numbers sort last and do not upset the sort.
    for (double v : {double(NAN), 5.0, double(NAN), 1.0, 3.0})
        values.append(v);
    EXPECT_EQ(medianOf(values), 5.0);
    EXPECT_TRUE(std::isnan(values[4]));
    // The mean of two large middle values does not overflow.
    values.setCount(0);
    values.append(1.5e308);
    values.append(1.7e308);
    EXPECT_EQ(medianOf(values), 1.6e308);
}

TEST(LensFit, FitsAreDeterministicAndTheNextStartsFromTheLast) {
    const double k[LENS_COEFFICIENTS] = {1.0, -0.08, 0.02, 1.03, 0.1, -0.05};
    Profile profile(k, 4);

    MeasuredCameraDistortion a, b;
    a.fitDistortion(profile.samples);
    b.fitDistortion(profile.samples);
    const std::vector<double> first = coefficientsOf(a);
    EXPECT_EQ(std::memcmp(first.data(), coefficientsOf(b).data(), sizeof(double) * LENS_COEFFICIENTS), 0);
    EXPECT_NE(first, std::vector<double>({1, 0, 0, 1, 0, 0}));

    // The second fit in one object starts from the first's result, as a fresh object set there.
    a.fitDistortion(profile.samples);
    MeasuredCameraDistortion c;
    c.computeFitError(profile.samples, first.data());
    c.fitDistortion(profile.samples);
    EXPECT_EQ(coefficientsOf(a), coefficientsOf(c));
    EXPECT_NE(coefficientsOf(a), first);
}

// Records the points the search evaluates; the error is a bowl around `centre`, or NaN.
class RecordingObjective : public DistortionObjective {
public:
    double error(const double k[LENS_COEFFICIENTS]) override {
        points.emplace_back(k, k + LENS_COEFFICIENTS);
        if (notANumber)
            return NAN;
        double e = 0.0;
        for (int j = 0; j < LENS_COEFFICIENTS; ++j)
            e += (k[j] - centre[j]) * (k[j] - centre[j]);
        return e;
    }
    std::vector<std::vector<double>> points;
    bool notANumber = false;
    double centre[LENS_COEFFICIENTS] = {1.1, 0.1, -0.1, 0.9, 0.05, -0.05};
};

TEST(LensFit, EverySearchDrawsTheSameSixVertices) {
    const double starts[][LENS_COEFFICIENTS] = {{1, 0, 0, 1, 0, 0}, {0.7, 0.3, 0.1, 1.2, -0.4, 0.6}};
    std::vector<std::vector<double>> firstDrawn;
    for (const auto& start : starts) {
        RecordingObjective objective;
        double result[LENS_COEFFICIENTS];
        searchDistortionSimplex(objective, start, result);
        ASSERT_GE(objective.points.size(), 7u);
        EXPECT_EQ(objective.points[0], std::vector<double>(start, start + LENS_COEFFICIENTS));
        const std::vector<std::vector<double>> drawn(objective.points.begin() + 1, objective.points.begin() + 7);
        for (const std::vector<double>& vertex : drawn) {
            const double centre[] = {1, 0, 0, 1, 0, 0}, spread[] = {0.5, 0.5, 0.2, 0.1, 0.2, 0.2};
            for (int j = 0; j < LENS_COEFFICIENTS; ++j)
                EXPECT_LE(std::fabs(vertex[j] - centre[j]), spread[j]) << j;
        }
        if (firstDrawn.empty())
            firstDrawn = drawn;
        EXPECT_EQ(drawn, firstDrawn);
        EXPECT_NE(drawn[0], drawn[1]);
        for (int j = 0; j < LENS_COEFFICIENTS; ++j)
            EXPECT_NEAR(result[j], objective.centre[j], 1e-3) << j;
    }
}

TEST(LensFit, ErrorsThatAreNotNumbersShrinkForExactly220Iterations) {
    RecordingObjective objective;
    objective.notANumber = true;
    const double start[LENS_COEFFICIENTS] = {0.9, 0.1, -0.05, 1.05, 0.02, 0.01};
    double result[LENS_COEFFICIENTS];
    searchDistortionSimplex(objective, start, result);
    // Seven vertices, then per iteration a reflection and the six re-evaluated after a shrink.
    EXPECT_EQ(objective.points.size(), size_t(7 + distortionSearchIterations * 7));
    EXPECT_EQ(distortionSearchIterations, 220);
    // Shrinking towards vertex 0 (which stays first) brings every vertex onto it.
    for (int j = 0; j < LENS_COEFFICIENTS; ++j) {
        EXPECT_NEAR(result[j], start[j], 1e-15) << j;
        EXPECT_TRUE(std::isfinite(result[j]));
    }
}

}  // namespace
