// The kernels that the filter plug-ins hand the core: radius and weights after the sequence
// set-up and the first frame begin, for the examples of each filter and further offsets against
// the filters' formulas evaluated here; a width of 0 or below; a second sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "FiltersTestSupport.h"

namespace {

using namespace filterstest;

const double pi = double(3.1415927f);
double sinc(double a) { return a > 1e-6 ? std::sin(a) / a : 1.0; }

// The Gaussian of "size" 3: sigma 0.75.
double gaussian3(double d2) { return std::exp(-d2 / 1.125) / (2.0 * pi * 0.5625); }

struct Offset {
    double x, y;
    double weight;  // 0 means exactly 0
};

struct Case {
    const char* plugin;
    std::vector<std::pair<const char*, float>> params;  // the scene's values (else the defaults)
    float radius;
    std::vector<Offset> offsets;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"FilterBox", {}, 0.75f, {{0.75, 0, 0}, {-0.75, 0, 1}, {0, 0.75, 0}, {0.7, -0.75, 1}}},
        {"FilterArea", {}, 0.75f, {{0.75, 0, 1}, {0, 0, 1}, {0.6, 0.6, 0}}},
        {"FilterTriangle", {}, 0.75f, {{0.375, 0, 0.5}, {0.3, 0.4, 1 - 0.5 / 0.75}, {0.75, 0, 0}, {0.8, 0, 0}}},
        {"FilterLanczos", {}, 0.75f, {{0, 0, 1}, {0.3, 0.4, sinc(pi * 0.5 / 0.75)}, {0.8, 0, 0}}},
        {"FilterSinc", {}, 2.0f,
         {{0, 0, 1}, {1, 0, sinc(pi) * sinc(pi / 2)}, {0.3, 0.4, sinc(pi * 0.5) * sinc(pi * 0.25)}, {2.1, 0, 0}}},
        // t = 2d/r: 16/3 at t = 0, B at t = 1, 0 from t = 2 on.
        {"FilterMitNet", {}, 2.0f,
         {{0, 0, 16.0 / 3}, {1, 0, 1.0 / 3}, {0.3, 0.4, 7 * 0.125 - 12 * 0.25 + 16.0 / 3}, {2, 0, 0}, {0, 2.5, 0}}},
        // B = 0, C = 1/2 is six times the Catmull-Rom cubic.
        {"FilterMitNet", {{"blur", 0.0f}, {"ringing", 0.5f}}, 2.0f, {{0.5, 0, 6 * 0.5625}, {1.5, 0, 6 * -0.0625}}},
        {"FilterCatmullRom", {}, 2.0f,
         {{0, 0, 1}, {1, 0, 0}, {0.5, 0, 0.5625}, {1.5, 0, -0.0625}, {1.2, 1.6, 0}, {2.5, 0, 0}}},
        // No cut-off at the radius 1.5.
        {"FilterGaussian", {}, 1.5f, {{0, 0, 0.28294212}, {2, 0, gaussian3(4)}, {0.6, 0.8, gaussian3(1)}}},
        {"FilterGaussian", {{"size", 2.0f}}, 1.0f, {{0, 0, 1 / (2 * pi * 0.25)}, {1, 1, std::exp(-2 / 0.5) / (2 * pi * 0.25)}}},
        {"FilterCookVariable", {}, 1.5f,
         {{0, 0, 0.89460078}, {1.5, 0, 0}, {0.6, 0.8, std::exp(-1.0) - std::exp(-2.25)}, {2, 0, 0}}},
    };
    return table;
}

TEST(FilterWeights, EachKernelFollowsItsFormula) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.plugin);
        LoadedFilter f(c.plugin);
        ASSERT_TRUE(f.loaded);
        for (const auto& [name, value] : c.params) f.set(name, value);
        // After the frame begin too, which caches the parameters again.
        ImageFilter* kernel = f.begin();
        ASSERT_NE(kernel, nullptr);
        EXPECT_EQ(kernel->getRadius(), c.radius);
        for (const Offset& o : c.offsets) {
            const float w = kernel->getWeight(o.x, o.y);
            if (o.weight == 0.0)
                EXPECT_EQ(w, 0.0f) << o.x << ", " << o.y;
            else
                EXPECT_NEAR(w, o.weight, 2e-6 * std::max(1.0, std::fabs(o.weight))) << o.x << ", " << o.y;
        }
    }
}

// A width where the formulas would divide by zero (0, NaN, or below 0, which would make a
// negative radius) gives radius 0 and no weight anywhere; one beyond twice the widest radius
// gives that radius (the core never weighs a sample into pixels further away), finite weights.
TEST(FilterWeights, WidthsOutsideTheKernelRangeAreBounded) {
    const char* sized[] = {"FilterArea", "FilterBox", "FilterTriangle", "FilterLanczos",
                           "FilterSinc", "FilterGaussian", "FilterCookVariable", "FilterMitNet"};
    const float sizes[] = {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 200.0f, 1e30f,
                           std::numeric_limits<float>::infinity()};
    for (const char* plugin : sized) {
        LoadedFilter f(plugin);
        for (const float size : sizes) {
            SCOPED_TRACE(std::string(plugin) + " size " + std::to_string(size));
            if (f.begun) {  // each size in a sequence of its own
                f.host.frameEnd();
                f.host.renderEnd();
            }
            f.set("size", size);
            ImageFilter* kernel = f.begin();
            ASSERT_NE(kernel, nullptr);
            const bool none = !(size > 0.0f);
            EXPECT_EQ(kernel->getRadius(), none ? 0.0f : 64.0f);
            for (auto [x, y] : {std::pair{0.0, 0.0}, {0.25, -0.1}, {-1.0, 1.0}, {20.0, -9.0}, {70.0, 0.0}}) {
                const float w = kernel->getWeight(x, y);
                if (none)
                    EXPECT_EQ(w, 0.0f) << x << ", " << y;
                else
                    EXPECT_TRUE(std::isfinite(w)) << x << ", " << y;
            }
        }
    }
    LoadedFilter triangle("FilterTriangle");
    triangle.set("size", 1e30f);
    EXPECT_NEAR(triangle.begin()->getWeight(32.0, 0.0), 0.5, 1e-7);
}

// A blur or ringing that is not a number takes its default 1/3: weights 16/3 at t = 0 and 1/3
// at t = 1 (radius 2).
TEST(FilterWeights, MitNetBlurOrRingingThatIsNotANumberTakesTheDefault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [blur, ringing] : {std::pair{nan, 1.0f / 3.0f}, {1.0f / 3.0f, nan}, {nan, nan}}) {
        LoadedFilter f("FilterMitNet");
        f.set("blur", blur);
        f.set("ringing", ringing);
        ImageFilter* kernel = f.begin();
        ASSERT_NE(kernel, nullptr);
        EXPECT_NEAR(kernel->getWeight(0.0, 0.0), 16.0 / 3.0, 1e-5);
        EXPECT_NEAR(kernel->getWeight(1.0, 0.0), 1.0 / 3.0, 1e-6);
        EXPECT_NEAR(kernel->getWeight(0.3, 0.4), 7 * 0.125 - 12 * 0.25 + 16.0 / 3, 1e-5);
    }
}

// A new sequence re-reads the parameters into the same kernel; the core's switch stays its own.
TEST(FilterWeights, EachSequenceResizesTheKernel) {
    for (const char* plugin : {"FilterBox", "FilterGaussian", "FilterCookVariable"}) {
        SCOPED_TRACE(plugin);
        LoadedFilter f(plugin);
        f.sequence().imageFilterOn = 1;
        ImageFilter* first = f.begin();
        ASSERT_NE(first, nullptr);
        f.host.frameEnd();
        f.host.renderEnd();
        f.set("size", 5.0f);
        f.sequence().imageFilter = nullptr;
        EXPECT_EQ(f.begin(), first);
        EXPECT_EQ(first->getRadius(), 2.5f);
        EXPECT_EQ(f.sequence().imageFilterOn, 1);
    }
}

}  // namespace
