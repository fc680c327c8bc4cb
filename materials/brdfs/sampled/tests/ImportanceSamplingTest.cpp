// Importance sampling from the factored representation of a lobe-shaped table: the directions
// drawn against the mixture of separable components the factors describe (chi-square), the
// density each sample reports, the ends of the component and bin ranges, and builds that are
// empty, refused or black.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "SyntheticTable.h"
#include "materials/brdfs/sampled/FactoredImportance.h"

namespace {

using namespace QUtils;
using sampledtest::Angles;
using sampledtest::direction;
using sampledtest::ImageBuffer;

// A glossy table: a cosine-power lobe in theta_h over a small constant floor.
struct LobeTable {
    explicit LobeTable(float floor = 0.05f) : image(32, 16) {
        image.fill(2, 16, [floor](const Angles& a) {
            const float v = floor + float(std::pow(std::cos(a.thetaH * 1.5707963), 20.0));
            return Color(v, 0.8f * v, 0.6f * v);
        });
        EXPECT_EQ(table.setUp(&image, 2, 16), SampledTable::Layout::ok);
    }
    ImageBuffer image;
    SampledTable table;
    PhongLobeFit fit{table};
    FactoredImportance importance{fit};
};

constexpr int resolution = 8;

// The probability of bin (i, j) of the unit square for the view column, from the factors as
// the representation defines them: components weighted by R[t][column] x mass, each the
// product of its normalised u and v factors.
double binProbability(const FactoredImportance::Factors& f, size_t column, int i, int j) {
    double total = 0.0, sum = 0.0;
    for (int t = 0; t < f.j; ++t)
        for (int s = 0; s < f.k; ++s) {
            const double w = double(f.r.at(size_t(t), column)) * f.mass[size_t(t * f.k + s)];
            double uTotal = 0.0, vTotal = 0.0;
            for (int m = 0; m < f.c; ++m) uTotal += f.u[size_t(t)].at(size_t(m), size_t(s));
            for (int q = 0; q < f.d; ++q) vTotal += f.v[size_t(t)].at(size_t(s), size_t(q));
            total += w;
            sum += w * f.u[size_t(t)].at(size_t(i), size_t(s)) / uTotal * f.v[size_t(t)].at(size_t(s), size_t(j)) / vTotal;
        }
    return sum / total;
}

// The cosine-power lobe's density of light l for view v (relative to the uniform hemisphere).
double lobeDensity(double n, const Vector& v, const Vector& l) {
    const Vector h = normalize(v + l);
    return (n + 1.0) * std::pow(double(h.z), n) * 0.25 / dot(l, h);
}

// The unit-square position (u_h, v_h) of the half vector that carries view v to light l: u_h =
// cos^(n+1) of its polar angle, v_h its azimuth in the view's frame over 2 pi. A half vector with
// v . H < 0 (whose light has density 0) is found as -(v + l).
void unitSquareOf(double n, const Vector& v, const Vector& l, double& uh, double& vh) {
    Vector h = normalize(v + l);
    if (h.z < 0.0f) h = -h;
    const Vector t1 = normalize(Vector(v.x, v.y, 0.0f)), t2 = normalize(Vector(v.y, -v.x, 0.0f));
    uh = std::pow(double(h.z), n + 1.0);
    vh = std::atan2(double(dot(t2, h)), double(dot(t1, h))) / (2.0 * 3.141592653589793);
    if (vh < 0.0) vh += 1.0;
}

bool nearEdge(double t, int count) { return std::fabs(t * count - std::round(t * count)) < 1e-3; }

TEST(ImportanceSampling, DirectionsFollowTheFactoredDensity) {
    LobeTable t;
    ASSERT_EQ(t.importance.build(resolution, 1, resolution, resolution, 2, 2), FactoredImportance::BuildResult::built);
    const FactoredImportance::Factors& f = t.importance.current();
    const PhongLobeFit& lobe = *t.importance.lobe();
    const Vector v = direction(std::acos(0.7), 0.3);
    const size_t column = size_t(std::floor(0.7 * resolution));  // one azimuth sample

    const int samples = 40000;
    std::vector<double> counts(resolution * resolution, 0.0);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int densityChecks = 0;
    for (int n = 0; n < samples; ++n) {
        Vector l;
        float p = 0.0f;
        t.importance.sampleDirection(v, unit(random), unit(random), unit(random), l, p);
        ASSERT_NEAR(l.length(), 1.0f, 1e-4f);
        double uh, vh;
        unitSquareOf(lobe.exponent, v, l, uh, vh);
        const int i = std::min(int(uh * resolution), resolution - 1), j = std::min(int(vh * resolution), resolution - 1);
        ASSERT_GE(i, 0);
        ASSERT_GE(j, 0);
        counts[size_t(i * resolution + j)] += 1.0;
        const Vector h = normalize(v + l);
        if (h.z <= 0.0f) {  // v . H < 0: a light of density 0
            EXPECT_EQ(p, 0.0f) << n;
            continue;
        }
        if (nearEdge(uh, resolution) || nearEdge(vh, resolution) || dot(l, h) < 1e-3f) continue;
        // The reported density: the mixture's density on the unit square times the lobe's.
        const double expected = resolution * resolution * binProbability(f, column, i, j) * lobeDensity(lobe.exponent, v, l);
        EXPECT_NEAR(p, expected, 2e-3 * expected) << n;
        ++densityChecks;
    }
    EXPECT_GT(densityChecks, samples * 9 / 10);

    double chiSquare = 0.0;
    int bins = 0;
    for (int i = 0; i < resolution; ++i)
        for (int j = 0; j < resolution; ++j) {
            const double expected = samples * binProbability(f, column, i, j);
            if (expected < 5.0) continue;
            const double d = counts[size_t(i * resolution + j)] - expected;
            chiSquare += d * d / expected;
            ++bins;
        }
    ASSERT_GT(bins, 40);
    // The 99.99th percentile of chi-square for bins - 1 degrees of freedom lies below this bound.
    EXPECT_LT(chiSquare, (bins - 1) + 4.5 * std::sqrt(2.0 * (bins - 1))) << bins << " bins";
}

TEST(ImportanceSampling, EndsOfTheComponentAndBinRanges) {
    LobeTable t;
    ASSERT_EQ(t.importance.build(resolution, 1, resolution, resolution, 2, 2), FactoredImportance::BuildResult::built);
    const FactoredImportance::Factors& f = t.importance.current();
    const PhongLobeFit& lobe = *t.importance.lobe();
    const Vector v = direction(std::acos(0.5), 1.0);

    // b = 1: the last u bin at its upper edge, u_h = 1: the half vector is the normal and the
    // light the view mirrored about it.
    Vector l;
    float p = 0.0f;
    t.importance.sampleDirection(v, 0.3f, 1.0f, 0.6f, l, p);
    EXPECT_NEAR(l.x, -v.x, 1e-5f);
    EXPECT_NEAR(l.y, -v.y, 1e-5f);
    EXPECT_NEAR(l.z, v.z, 1e-5f);

    // a = 1: the last component; u_h and v_h from its tables by their inverse running sums.
    const int last = f.jk - 1;
    auto inverse = [](const float* row, int n, float x) {
        const float y = x * row[n];
        int d = 0;
        while (d < n - 1 && row[d + 1] <= y) ++d;
        return (d + (y - row[d]) / (row[d + 1] - row[d])) / n;
    };
    const float b = 0.37f, c = 0.61f;
    t.importance.sampleDirection(v, 1.0f, b, c, l, p);
    const PhongLobeFit::Params q = lobe.directionToParams(v, l);
    EXPECT_NEAR(q.uh, inverse(f.uTables.row(size_t(last)), f.c, b), 1e-4);
    EXPECT_NEAR(q.vh, inverse(f.vTables.row(size_t(last)), f.d, c), 1e-4);
}

void expectViewWithDensityOne(const FactoredImportance& importance, const char* what) {
    const Vector v = direction(0.4, 2.0);
    Vector l;
    float p = 0.0f;
    importance.sampleDirection(v, 0.5f, 0.5f, 0.5f, l, p);
    EXPECT_EQ(l, v) << what;
    EXPECT_EQ(p, 1.0f) << what;
}

TEST(ImportanceSampling, EmptyBuildsAnswerTheViewWithDensityOne) {
    LobeTable t;
    expectViewWithDensityOne(t.importance, "before a build");
    struct Counts {
        int a, b, c, d, j, k;
    };
    for (const Counts& n : {Counts{0, 1, 8, 8, 2, 2}, Counts{8, 1, -3, 8, 2, 2}, Counts{8, 1, 8, 8, 0, 2},
                            Counts{8, 1, 8, 8, 2, -1}}) {
        t.importance.build(n.a, n.b, n.c, n.d, n.j, n.k);
        EXPECT_NE(t.importance.lobe(), nullptr);
        expectViewWithDensityOne(t.importance, "non-positive counts");
    }
    // Positive resolution with no terms still gives the table's colour scale.
    EXPECT_GT(t.importance.colorScale(), 0.0f);
}

TEST(ImportanceSampling, BuildsBeyondTheLimitsKeepThePreviousRepresentation) {
    LobeTable t;
    ASSERT_EQ(t.importance.build(resolution, 1, resolution, resolution, 2, 2), FactoredImportance::BuildResult::built);
    const float scale = t.importance.colorScale(), exponent = t.fit.exponent;
    const FactorMatrix r = t.importance.current().r;
    struct Counts {
        int a, b, c, d, j, k;
    };
    for (const Counts& n : {Counts{64, 64, 64, 64, 4, 2}, Counts{2147483647, 2147483647, 2, 2, 1, 1},
                            Counts{8, 8, 8, 8, 64, 8}, Counts{32, 32, 32, 32, 20, 1}}) {
        EXPECT_EQ(t.importance.build(n.a, n.b, n.c, n.d, n.j, n.k), FactoredImportance::BuildResult::refused);
        EXPECT_EQ(t.importance.colorScale(), scale);
        EXPECT_EQ(t.fit.exponent, exponent);
        EXPECT_EQ(t.importance.current().j, 2);
        EXPECT_EQ(std::memcmp(t.importance.current().r.row(0), r.row(0), r.rows() * r.columns() * sizeof(float)), 0);
    }
}

TEST(ImportanceSampling, BlackTableReflectsNothing) {
    LobeTable t(0.0f);
    t.image.fill(2, 16, [](const Angles&) { return Color(); });
    EXPECT_EQ(t.importance.build(resolution, 1, resolution, resolution, 2, 2), FactoredImportance::BuildResult::black);
    EXPECT_EQ(t.importance.colorScale(), 0.0f);
    Vector l;
    float p = -1.0f;
    t.importance.sampleDirection(direction(0.5, 0.5), 0.5f, 0.5f, 0.5f, l, p);
    EXPECT_TRUE(std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z));
    EXPECT_EQ(p, 0.0f);
}

TEST(ImportanceSampling, BuildsAreRepeatable) {
    LobeTable a, b;
    a.importance.build(resolution, resolution, resolution, resolution, 2, 2);
    b.importance.build(resolution, resolution, resolution, resolution, 2, 2);
    const FactoredImportance::Factors &fa = a.importance.current(), &fb = b.importance.current();
    ASSERT_EQ(fa.r.rows() * fa.r.columns(), size_t(2 * resolution * resolution));
    EXPECT_EQ(std::memcmp(fa.r.row(0), fb.r.row(0), fa.r.rows() * fa.r.columns() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(fa.uTables.row(0), fb.uTables.row(0), fa.uTables.rows() * fa.uTables.columns() * sizeof(float)), 0);
    EXPECT_EQ(a.importance.colorScale(), b.importance.colorScale());
}

}  // namespace
