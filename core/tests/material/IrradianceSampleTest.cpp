// Packed irradiance colours.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "qutils/IrradianceSample.h"

using namespace QUtils;

namespace {

TEST(EncodeIrradiance, PacksMantissasAndSharedExponent) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Color c;
        uint32_t word;
    } cases[] = {
        {Color(1.0f, 0.5f, 0.25f), 0x81102040u},    // bytes 64, 32, 16, 129
        {Color(-1.0f, 0.5f, -0.25f), 0x81F020C0u},  // -64, 32, -16, 129
        {Color(9e-33f, 0.0f, 0.0f), 0u},            // below 1e-32
        {Color(), 0u},
        {Color(inf, 1.0f, 1.0f), 0u},               // no finite exponent: packed as 0
        {Color(1.0f, -inf, 1.0f), 0u},
        {Color(1.0f, 1.0f, nan), 0u},
        // From 2^127 on the exponent byte stays 255 and the bytes are held at +-127.
        {Color(3e38f, -3e38f, 0.0f), 0xFF00817Fu},
        {Color(0.0f, 1.7014118e38f, 1e38f), 0xFF4B7F00u},  // 2^127 and 75 * 2^120
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeIrradiance(c.c), c.word) << c.c.r << " " << c.c.g << " " << c.c.b;
}

// A channel keeps trunc(channel * 2^(7 - e)) with m = f * 2^e, so it decodes within 2^e / 128,
// one step of its byte (for f = 0.5 that is m / 64).
TEST(EncodeIrradiance, RandomColoursDecodeWithinOneStepOfTheSharedExponent) {
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scale(-30.0f, 30.0f);
    for (int i = 0; i < 2000; ++i) {
        const float k = std::exp2(scale(random));
        const Color c(unit(random) * k, unit(random) * k, unit(random) * k);
        const float m = std::fmax(std::fabs(c.r), std::fmax(std::fabs(c.g), std::fabs(c.b)));
        int e = 0;
        std::frexp(m, &e);
        const float step = std::ldexp(1.0f, e - 7);
        const Color d = decodeIrradiance(encodeIrradiance(c));
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LT(std::fabs(d[ch] - c[ch]), step) << i << " " << ch;
            EXPECT_LE(std::fabs(d[ch]), std::fabs(c[ch])) << i << " " << ch;  // truncated toward 0
        }
    }
}

}  // namespace
