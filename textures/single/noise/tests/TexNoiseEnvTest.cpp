// QUIL_OLD_NOISE is read once when the noise library loads: exactly "1" selects the older value
// mapping, any other value or none the default one. Each case sets the variable before its
// scene loads the library (CTest runs each case in a process of its own).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "textures/single/common/tests/ProceduralTestScene.h"
#include "textures/single/noise/tests/NoiseReference.h"

using namespace QUtils;

namespace {

const float x = 0.3f, y = 0.7f, z = 0.1f;

float defaultMapping(float n) { return (std::min(n, 1.0f) + 1.0f) * 0.5f; }

// u = (1 - n) / 2 stretched about 0.5, clamped to 0..1; the threshold input (a constant 0)
// then subtracts nothing.
float olderMapping(float n) {
    const float u = (1.0f - n) * 0.5f;
    const float v = u <= 0.500001f ? 0.5f * u / 0.500001f : 0.5f + 0.5f * (u - 0.5f) / 0.500001f;
    return std::min(std::max(v, 0.0f), 1.0f);
}

float shadeWith(const char* value) {
    if (value) setenv("QUIL_OLD_NOISE", value, 1);
    else unsetenv("QUIL_OLD_NOISE");
    ProceduralTestScene s("TexNoise");
    s.begin();
    return s.at(x, y, z).color.r;
}

TEST(TexNoiseEnvironment, ExactlyOneSelectsTheOlderMapping) {
    EXPECT_NEAR(shadeWith("1"), olderMapping(sharedNoise(x, y, z)), 1e-6f);
}
TEST(TexNoiseEnvironment, OtherValueKeepsTheDefault) {
    EXPECT_NEAR(shadeWith("10"), defaultMapping(sharedNoise(x, y, z)), 1e-6f);
}
TEST(TexNoiseEnvironment, EmptyValueKeepsTheDefault) {
    EXPECT_NEAR(shadeWith(""), defaultMapping(sharedNoise(x, y, z)), 1e-6f);
}
TEST(TexNoiseEnvironment, UnsetKeepsTheDefault) {
    EXPECT_NEAR(shadeWith(nullptr), defaultMapping(sharedNoise(x, y, z)), 1e-6f);
}

// The older fractal normalises by the full amplitudes: one octave of type 1 is the noise
// itself.
TEST(TexNoiseEnvironment, OlderFractalNormaliser) {
    setenv("QUIL_OLD_NOISE", "1", 1);
    ProceduralTestScene s("TexNoise");
    s.setInt(s.texture, "noiseType", 1);
    s.setInt(s.texture, "octaves", 1);
    s.begin();
    EXPECT_NEAR(s.at(x, y, z).color.r, olderMapping(sharedNoise(x, y, z)), 1e-6f);
}

}  // namespace
