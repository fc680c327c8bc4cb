// The measured table as the material reads it: texels found from the half/difference angles of a
// light and a view, the lobe fitted to the table, and the warp between directions and the unit
// square that the importance representation is built in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "SyntheticTable.h"
#include "materials/brdfs/sampled/PhongLobeFit.h"
#include "materials/brdfs/sampled/SampledTable.h"

namespace {

using namespace QUtils;
using sampledtest::Angles;
using sampledtest::anglesOf;
using sampledtest::direction;
using sampledtest::ImageBuffer;

const double pi = 3.141592653589793;

// The pixel a table of the given layout holds the angles a in; -1 when a lies within 1e-3 of a
// texel's edge (where float and double evaluations may part).
int texelOf(double fraction, int count, int offset) {
    const double t = fraction * count;
    if (std::fabs(t - std::round(t)) < 1e-3) return -1;
    return offset + std::min(int(t), count - 1);
}

struct Layout {
    int width, height, nThetaD, nPhiD;  // image and parameter counts
    int blocks, rows;                   // theta_d blocks and phi_d rows they give
};

// Every pixel holds its own coordinates, so a lookup tells which texel it read.
ImageBuffer coordinateImage(const Layout& l) {
    ImageBuffer image(l.width, l.height);
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) image.at(x, y) = AColor(Color(float(x), float(y), 0.0f), 1.0f);
    return image;
}

TEST(SampledTable, LookupsReadTheTexelOfTheirAngles) {
    const Layout layouts[] = {{32, 8, 0, 1, 4, 8}, {16, 12, 2, 4, 2, 4}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Layout& l : layouts) {
        ImageBuffer image = coordinateImage(l);
        SampledTable table;
        ASSERT_EQ(table.setUp(&image, l.nThetaD, l.nPhiD), SampledTable::Layout::ok);
        const int bw = l.width / l.blocks, phiHBlocks = l.height / l.rows;
        int checked = 0;
        for (int n = 0; n < 400; ++n) {
            const Vector a = direction(std::acos(unit(random)), 2 * pi * unit(random));
            const Vector b = direction(std::acos(unit(random)), 2 * pi * unit(random));
            const Angles g = anglesOf(a, b);
            const int block = texelOf(g.thetaD, l.blocks, 0), column = texelOf(g.thetaH, bw, 0);
            const int phiHBlock = texelOf(g.phiH, phiHBlocks, 0), row = texelOf(g.phiD, l.rows, 0);
            if (block < 0 || column < 0 || phiHBlock < 0 || row < 0) continue;
            const Color c = table.lookup(a, b);
            EXPECT_EQ(c.r, float(block * bw + column)) << l.width << "x" << l.height << " case " << n;
            EXPECT_EQ(c.g, float(phiHBlock * l.rows + row)) << l.width << "x" << l.height << " case " << n;
            ++checked;
        }
        EXPECT_GT(checked, 300);
    }
}

TEST(SampledTable, EdgesOfTheAngleRanges) {
    const Layout l{32, 8, 0, 1, 4, 8};
    ImageBuffer image = coordinateImage(l);
    SampledTable table;
    ASSERT_EQ(table.setUp(&image, 0, 1), SampledTable::Layout::ok);

    // Opposite directions: theta_d of exactly 90 degrees, in the last block at its right edge.
    const Vector b = normalize(Vector(0.3f, -0.2f, 0.9f));
    const Color opposite = table.lookup(-b, b);
    EXPECT_EQ(opposite.r, 31.0f);
    EXPECT_EQ(opposite.g, 0.0f);

    // A half vector below the horizon (theta_h past 90 degrees) with theta_d of 85 degrees: the
    // column is held to the last block's right edge.
    const Vector h = normalize(Vector(0.3f, 0.0f, -1.0f));
    const Vector across = normalize(cross(h, Vector(0.0f, 1.0f, 0.0f)));
    const float d = float(85.0 * pi / 180.0);
    const Vector t = normalize(Vector(h.y, -h.x, 0.0f));
    const Vector view = h * std::cos(d) + (across * std::cos(0.3f) + t * std::sin(0.3f)) * std::sin(d);
    const Vector light = h * (2.0f * dot(view, h)) - view;
    const Angles g = anglesOf(light, view);
    ASSERT_GT(g.thetaH, 1.0);
    const Color beyond = table.lookup(light, view);
    EXPECT_EQ(beyond.r, 31.0f);
    EXPECT_EQ(beyond.g, float(texelOf(g.phiD, l.rows, 0)));

    table.setUp(nullptr, 0, 1);
    EXPECT_EQ(table.lookup(light, view), Color());
}

// One row of 4096 theta_h columns (an explicit layout of 1 x 1), filled from f(theta_h).
ImageBuffer thetaHImage(const std::function<float(double)>& f) {
    ImageBuffer image(4096, 1);
    image.fill(1, 1, [&](const Angles& a) {
        const float v = f(a.thetaH * pi / 2.0);
        return Color(v, 0.5f * v, 0.25f * v);
    });
    return image;
}

// The exponent e that minimises the squared error of a^(e - 1) against g(a) / (largest g) over
// the fit's 200 cosines a = 1 - (i + 0.5) / 200 sin(pi/4): a scan over log e, then a golden
// section search, all in double precision.
double bestExponent(const std::function<double(double)>& g) {
    std::vector<double> a, l;
    double largest = 0.0;
    for (int i = 0; i < 200; ++i) {
        a.push_back(1.0 - (i + 0.5) / 200.0 * std::sin(pi / 4.0));
        l.push_back(g(a.back()));
        largest = std::max(largest, l.back());
    }
    auto error = [&](double e) {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i) sum += std::pow(std::pow(a[i], e - 1.0) - l[i] / largest, 2.0);
        return sum;
    };
    double best = 1.0;
    for (double e = 1.0; e < 5000.0; e *= 1.01)
        if (error(e) < error(best)) best = e;
    double lo = best / 1.01, hi = best * 1.01;
    for (int i = 0; i < 100; ++i) {
        const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
        (error(m1) < error(m2) ? hi : lo) = error(m1) < error(m2) ? m2 : m1;
    }
    return 0.5 * (lo + hi);
}

TEST(PhongLobeFit, FitsTheExponentOfACosinePowerTable) {
    // The broad lobes are where plain Newton steps from 20 run away.
    for (const double n : {2.0, 6.0, 12.0, 40.0, 400.0}) {
        ImageBuffer image = thetaHImage([n](double theta) { return float(std::pow(std::cos(theta), n - 1.0)); });
        SampledTable table;
        ASSERT_EQ(table.setUp(&image, 1, 1), SampledTable::Layout::ok);
        PhongLobeFit fit(table);
        EXPECT_EQ(fit.exponent, 10.0f);
        fit.fitExponent();
        const double expected = bestExponent([n](double a) { return std::pow(a, n - 1.0); });
        EXPECT_NEAR(fit.exponent, expected, 0.01 * expected) << n;
    }
}

TEST(PhongLobeFit, BlackTableKeepsTheStartExponent) {
    ImageBuffer image = thetaHImage([](double) { return 0.0f; });
    SampledTable table;
    ASSERT_EQ(table.setUp(&image, 1, 1), SampledTable::Layout::ok);
    PhongLobeFit fit(table);
    fit.fitExponent();
    EXPECT_EQ(fit.exponent, 20.0f);
}

// A smooth table of every angle, positive everywhere.
ImageBuffer smoothImage() {
    ImageBuffer image(64, 16);
    image.fill(2, 4, [](const Angles& a) {
        return Color(float(1.0 + a.thetaH + a.phiH), float(1.0 + a.phiD), float(1.0 + a.thetaD));
    });
    return image;
}

TEST(PhongLobeFit, ResampledValueTimesLobeDensityIsTheTableValue) {
    ImageBuffer image = smoothImage();
    SampledTable table;
    ASSERT_EQ(table.setUp(&image, 2, 4), SampledTable::Layout::ok);
    PhongLobeFit fit(table);
    fit.exponent = 8.5f;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 500; ++n) {
        const Vector v = direction(std::acos(0.1 + 0.9 * unit(random)), 2 * pi * unit(random));
        const Vector l = direction(std::acos(0.1 + 0.9 * unit(random)), 2 * pi * unit(random));
        const PhongLobeFit::Params p = fit.directionToParams(v, l);
        Color value;
        ASSERT_TRUE(fit.resampledValue(float(p.uh), float(p.vh), float(p.uo), float(p.vo), value)) << n;
        const Color expected = table.lookup(l, v);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(value[c] * p.p1, expected[c], 1e-4 * expected[c]) << n << " " << c;
    }
}

TEST(PhongLobeFit, ViewAlongTheNormalUsesTheIdentityFrame) {
    ImageBuffer image = smoothImage();
    SampledTable table;
    ASSERT_EQ(table.setUp(&image, 2, 4), SampledTable::Layout::ok);
    PhongLobeFit fit(table);
    // v_h = 0.25 is a half vector at azimuth 90 degrees of the world's x axis, whatever v_o.
    const float uo = 0.9999995f;
    Vector view;
    double lDotH = 0.0;
    const Vector l = fit.warpedLight(0.4f, 0.25f, uo, 0.7f, view, lDotH);
    const Vector h = normalize(view + l);
    EXPECT_NEAR(h.x, 0.0f, 1e-6f);
    EXPECT_GT(h.y, 0.0f);
    EXPECT_NEAR(fit.directionToParams(view, l).vh, 0.25, 1e-5);

    // Below the threshold the frame turns with the view: T1 along the view's azimuth.
    const Vector tilted = fit.warpedLight(0.4f, 0.0f, 0.9f, 0.25f, view, lDotH);
    const Vector ht = normalize(view + tilted);
    EXPECT_NEAR(ht.x, 0.0f, 1e-6f);
    EXPECT_GT(ht.y, 0.0f);

    // A grazing view and a half vector 60 degrees off the normal, across the view: the light
    // falls below the horizon (with a positive density), which is invalid and black.
    const Vector below = fit.warpedLight(0.00048828125f, 0.25f, 0.05f, 0.0f, view, lDotH);
    ASSERT_LT(below.z, 0.0f);
    ASSERT_GT(lDotH, 1e-8);
    Color value(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(fit.resampledValue(0.00048828125f, 0.25f, 0.05f, 0.0f, value));
    EXPECT_EQ(value, Color());
}

}  // namespace
