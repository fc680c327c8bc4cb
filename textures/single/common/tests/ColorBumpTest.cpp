// The finite-difference colour bump on small textures whose colour is a chosen function of
// the uvw point.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "qutils/QuilContext.h"
#include "textures/single/common/ColorBump.h"

using namespace QUtils;

namespace {

// Colour as a function of uvw; counts the plain and the filtered evaluations and keeps the
// last footprint.
class FunctionTexture : public MappedTexture {
public:
    // Both evaluation paths return colorAt's colour, so only the counters tell which path
    // computeColorBump took.
    explicit FunctionTexture(std::function<AColor(const Vector&)> f) : MappedTexture(nullptr, 0), colorAt(f) {}

    AColor getColorAtUVW(QuilContext&, const Vector& uvw) override {
        ++plain;
        return colorAt(uvw);
    }
    AColor getColorAtUVWFiltered(QuilContext&, const Vector& uvw, const Vector& duvw) override {
        ++filtered;
        footprint = duvw;
        return colorAt(uvw);
    }
    // Leaves min and max untouched; the tests here never ask for a range.
    void getColorRange(AColor& min, AColor& max) override {}
    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        return computeColorBump(*this, rc, uvw, duvw);
    }

    std::function<AColor(const Vector&)> colorAt;
    int plain = 0, filtered = 0;
    Vector footprint;
};

// Equal channels make the intensity x itself, up to rounding, so the expected gradients are the
// slopes of the chosen function.
AColor grey(float x) { return AColor(x, x, x, 1.0f); }

TEST(ColorBump, DifferencesPerAxis) {
    // Intensity 0.5 u + 2 v - w: the slopes come back per axis; a zero step keeps the plain
    // difference (0 here), a constant or alpha-only change gives nothing.
    auto linear = [](const Vector& p) { return grey(0.5f * p.x + 2.0f * p.y - p.z); };
    auto constant = [](const Vector&) { return AColor(0.3f, 0.6f, 0.9f, 1.0f); };
    auto alphaOnly = [](const Vector& p) { return AColor(0.2f, 0.2f, 0.2f, p.x + p.y + p.z); };
    struct Case {
        const char* what;
        std::function<AColor(const Vector&)> f;
        Vector step, expected;
    };
    // At (0.2, 0.3, 0.4) the linear intensity is 0.1 + 0.6 - 0.4 = 0.3. A step of 0.01 along v
    // raises it by 0.02, and 0.02 / 0.01 gives the expected 2.
    const Case cases[] = {
        {"rise of 0.005 over 0.01 along u", linear, Vector(0.01f, 0.0f, 0.0f), Vector(0.5f, 0.0f, 0.0f)},
        {"every axis", linear, Vector(0.01f, 0.01f, 0.01f), Vector(0.5f, 2.0f, -1.0f)},
        {"zero step", linear, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)},
        {"constant colour", constant, Vector(0.01f, 0.02f, 0.03f), Vector(0.0f, 0.0f, 0.0f)},
        {"alpha only", alphaOnly, Vector(0.01f, 0.02f, 0.03f), Vector(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new texture for each case starts the counters at 0.
        FunctionTexture tex(c.f);
        QuilContext rc;
        const Vector g = tex.getBumpGradientUVW(rc, Vector(0.2f, 0.3f, 0.4f), c.step);
        // Dividing by a step of 0.01 enlarges the rounding error of the difference a hundredfold,
        // hence a tolerance instead of equality.
        EXPECT_NEAR(g.x, c.expected.x, 2e-3f);
        EXPECT_NEAR(g.y, c.expected.y, 2e-3f);
        EXPECT_NEAR(g.z, c.expected.z, 2e-3f);
        // One sample at the point and one per axis, taken even where the step is 0.
        EXPECT_EQ(tex.plain, 4);
        EXPECT_EQ(tex.filtered, 0);
    }
}

TEST(ColorBump, FilteringSendsAllSamplesThroughTheFilteredColour) {
    FunctionTexture tex([](const Vector& p) { return grey(p.x); });
    QuilContext rc;
    rc.filterTextures = 1;
    // The three steps differ, so a footprint with swapped axes would fail the comparison. They are
    // also powers of two, which keeps the u slope at 0.25 / 0.25 = 1.
    const Vector step(0.25f, 0.5f, 0.125f);
    const Vector g = tex.getBumpGradientUVW(rc, Vector(0.0f, 0.0f, 0.0f), step);
    EXPECT_EQ(tex.filtered, 4);
    EXPECT_EQ(tex.plain, 0);
    EXPECT_EQ(tex.footprint, step);
    EXPECT_FLOAT_EQ(g.x, 1.0f);
}

// The NaN must stay on its own axis. Along u the step is 0 and the colour does not change, so the
// plain difference is exactly 0, while the v sample and its divisor are both NaN.
TEST(ColorBump, NaNStepStillDivides) {
    FunctionTexture tex([](const Vector& p) { return grey(p.y); });
    QuilContext rc;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector g = tex.getBumpGradientUVW(rc, Vector(0.0f, 0.0f, 0.0f), Vector(0.0f, nan, 0.0f));
    EXPECT_EQ(g.x, 0.0f);
    EXPECT_TRUE(std::isnan(g.y));
}

}  // namespace
