// "TexNoiseMax" and "TexSwirl": values where the noise is 0 (no shared noise before render begin)
// and, with the shared noise, against the maps' formulas evaluated on the same noise tables.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/texture/PerlinNoise.h"
#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;

namespace {

// Built once on first use and shared by the tests. Comparing against it works only while a
// default-constructed PerlinNoise has the same tables as the renderer's shared noise.
const PerlinNoise& tables() {
    static const PerlinNoise t;
    return t;
}

float noiseAt(float x, float y, float z) { return float(tables().noise(NoiseParams(), x, y, z)); }

// Blends the noise at two shifted points, weighted by the fraction of the phase. Phase 0.3 gives
// 0.7 of the noise at q plus 0.3 of that at q + (51, 23, 7). Phase 1 reads q + (9, 17, 51) alone,
// not the point that phases just below 1 approach, so the value jumps at whole phases.
float phaseNoise(const Vector& q, float phase) {
    const float k = std::floor(phase), fr = phase - k;
    const Vector p0 = q + Vector(9.0f, 17.0f, 51.0f) * k;
    const Vector p1 = q + Vector(51.0f, 23.0f, 7.0f) * (k + 1.0f);
    return noiseAt(p0.x, p0.y, p0.z) * (1.0f - fr) + noiseAt(p1.x, p1.y, p1.z) * fr;
}

// With black and white as the pair, the red channel of the result is the blend value itself.
Plugin* blackWhite(TexMaxScene& scene, const char* type) {
    Plugin* p = scene.create(type);
    scene.connect(p, "color1", scene.colorInput({0, 0, 0, 1}));
    scene.connect(p, "color2", scene.colorInput({1, 1, 1, 1}));
    return p;
}

// Octaves without filter: iterations -3 to 1 give one octave; 2.5 gives frequencies 1 and 2 and
// half of 4. Fractal: (sum + 1) / 2; turbulence: the sum of |noise|.
TEST(TexNoiseMax, OctavesFollowTheIterations) {
    TexMaxScene scene;
    struct Case {
        int type;
        float iterations;
        std::vector<float> weights;  // of the octaves at frequencies 1, 2, 4
    } cases[] = {
        {1, -3.0f, {1}}, {1, 0.5f, {1}}, {1, 1.0f, {1}}, {1, 2.5f, {1, 1, 0.5f}},
        {2, -2.0f, {1}}, {2, 2.5f, {1, 1, 0.5f}},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = blackWhite(scene, "TexNoiseMax");
        scene.setInt(p, "type", c.type);
        scene.setFloat(p, "iterations", c.iterations);
        scene.setFloat(p, "phase", 0.3f);
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 20; ++k) {
            const Vector p(0.31f * k + 0.2f, 0.17f * k, 0.05f * k - 1.0f);
            float sum = 0.0f, f = 1.0f;
            for (float w : cases[i].weights) {
                // The point is scaled by the frequency before the phase offsets are added, so the
                // offsets do not grow with the octave.
                const float n = phaseNoise(p * f, 0.3f);
                // An octave's amplitude is 1 / f, on top of its weight. For 2.5 iterations the
                // third octave counts 0.5 / 4 = 0.125.
                sum += w * (cases[i].type == 2 ? std::fabs(n) : n) / f;
                f *= 2.0f;
            }
            float expected = cases[i].type == 1 ? (sum + 1.0f) * 0.5f : sum;
            expected = std::fmin(1.0f, std::fmax(0.0f, expected));
            EXPECT_NEAR(colorAt(scene, plugins[i], p).color.r, expected, 1e-5f);
        }
    }
}

TEST(TexNoiseMax, TypesThresholdsAverageAndPhaseJump) {
    TexMaxScene scene;
    // A type above the named ones shows color1, which is black here.
    Plugin* type3 = blackWhite(scene, "TexNoiseMax");
    scene.setInt(type3, "type", 3);
    Plugin* below = blackWhite(scene, "TexNoiseMax");  // iterations below -3: the frame's average
    scene.setInt(below, "type", 1);
    scene.setFloat(below, "iterations", -4.0f);
    Plugin* at0999 = blackWhite(scene, "TexNoiseMax");
    scene.setFloat(at0999, "phase", 0.999f);
    Plugin* at1 = blackWhite(scene, "TexNoiseMax");
    scene.setFloat(at1, "phase", 1.0f);
    Plugin* thresholds = blackWhite(scene, "TexNoiseMax");
    scene.setFloat(thresholds, "low", 0.4f);
    scene.setFloat(thresholds, "high", 0.6f);
    scene.begin();
    const Vector p(0.3f, 0.7f, 0.2f);
    EXPECT_EQ(colorAt(scene, type3, p), AColor(0, 0, 0, 1));
    const float average = colorAt(scene, below, p).color.r;
    // A distant point gives exactly the same value, so the average does not depend on where it is
    // read.
    EXPECT_EQ(colorAt(scene, below, Vector(5, 6, 7)).color.r, average);
    scene.begin();
    EXPECT_EQ(colorAt(scene, below, p).color.r, average) << "the same average on every frame";
    // Checks the jump at a whole phase described at phaseNoise: 0.999 and 1 read quite different
    // noise.
    EXPECT_GT(std::fabs(colorAt(scene, at0999, p).color.r - colorAt(scene, at1, p).color.r), 1e-3f);
    const float regular = 0.5f + 0.5f * phaseNoise(p, 0.0f);
    // Rescales the range between the thresholds to 0..1, so a regular value of 0.45 becomes 0.25.
    const float expected = regular < 0.4f ? 0.0f : (regular > 0.6f ? 1.0f : (regular - 0.4f) / 0.2f);
    EXPECT_NEAR(colorAt(scene, thresholds, p).color.r, expected, 1e-5f);
}

Plugin* swirl(TexMaxScene& scene, Plugin* uvwgen) {
    Plugin* p = scene.create("TexSwirl");
    scene.connect(p, "uvwgen", uvwgen);
    return p;
}

TEST(TexSwirl, SwirlAgainstItsFormula) {
    TexMaxScene scene;
    scene.host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
    Plugin* uvw = scene.create("UVWGenFixture");
    Plugin* plain = swirl(scene, uvw);
    scene.setFloat(plain, "swirl_amount", 0.5f);
    scene.setFloat(plain, "random_seed", 0.3f);
    Plugin* noTwist = swirl(scene, uvw);
    scene.setFloat(noTwist, "twist", 0.0f);
    Plugin* noDetail = swirl(scene, uvw);
    scene.setInt(noDetail, "constant_detail", 0);
    scene.connect(noDetail, "color1", scene.colorInput({2, 0.5f, -1, 1}));
    scene.begin();
    AColor lo, hi;
    colorOf(plain)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0, 0, 0, 0));
    EXPECT_EQ(hi, AColor(1, 1, 1, 1));
    for (int k = 0; k < 20; ++k) {
        const Vector p(0.05f * k, 0.9f - 0.04f * k, 0.0f);
        SCOPED_TRACE(k);
        for (int which = 0; which < 2; ++which) {
            // These must mirror the settings made above; what was not set there uses the plug-in's
            // defaults.
            const float twist = which == 0 ? 1.0f : 0.0f, amount = which == 0 ? 0.5f : 1.0f;
            const float seed = which == 0 ? 0.3f : 0.0f;
            // The default centre of -0.5 is added to the coordinate, which puts the middle of the
            // swirl at (0.5, 0.5).
            const float dx = p.x - 0.5f, dy = p.y - 0.5f;
            // The angle grows with the squared distance from the centre. For k = 0, dx = -0.5 and
            // dy = 0.4 give 0.41, so about 2.58 radians with twist 1.
            const float theta = 6.2831855f * twist * (dx * dx + dy * dy);
            float x = dy * std::cos(theta) - dx * std::sin(theta), y = dx * std::cos(theta) + dy * std::sin(theta);
            float z = seed, sum = 0.0f, a = 1.0f;
            // Four octaves is the default detail. The weights run 1, 0.4, 0.16, 0.064, and the
            // seed in z doubles along with x and y.
            for (int i = 0; i < 4; ++i) {
                sum += a * noiseAt(x, y, z);
                a *= 0.4f;
                x *= 2.0f, y *= 2.0f, z *= 2.0f;
            }
            // The 2 is the default swirl intensity, so an amount of 0.5 leaves the sum unscaled
            // before clamping.
            const float t = std::fmin(1.0f, std::fmax(0.0f, amount * 2.0f * sum));
            expectColorNear(colorAt(scene, which == 0 ? plain : noTwist, p), AColor(t, t, t, 1), 1e-5f);
        }
        // With zero detail, color1 comes back limited per channel: 2 becomes 1, 0.5 stays and -1
        // becomes 0.
        EXPECT_EQ(colorAt(scene, noDetail, p), AColor(1, 0.5f, 0, 1)) << "color1, clamped";
    }
}

}  // namespace
