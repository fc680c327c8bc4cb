// "TexNoiseMax" through a UVW generator with derivatives: the filtered path (octaves lowered by
// the footprint, smoothed thresholds, fade to the frame's average), the process-wide mean of
// |phase noise| computed once when frames begin concurrently, and the gradient scale of every
// procedural map seen through its bump vector. Expected values follow the maps' formulas on the
// shared noise tables.
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/texture/PerlinNoise.h"
#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"
#include "maxcompat/textures/NoiseRandom.h"

using namespace QUtils;

namespace {

const PerlinNoise& tables() {
    static const PerlinNoise t;
    return t;
}

float noiseAt(const Vector& p) { return float(tables().noise(NoiseParams(), p.x, p.y, p.z)); }

float phaseNoise(const Vector& q, float phase) {
    const float k = std::floor(phase), fr = phase - k;
    return noiseAt(q + Vector(9.0f, 17.0f, 51.0f) * k) * (1.0f - fr) + noiseAt(q + Vector(51.0f, 23.0f, 7.0f) * (k + 1.0f)) * fr;
}

// The mean of |phase noise| at the generator's draws that follow a frame average's 30000.
float meanAbsolutePhaseNoise() {
    NoiseRandom random;
    for (int i = 0; i < 30000; ++i) random.draw();
    float acc = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        const float x = random.draw() * 327.67f, y = random.draw() * 327.67f, z = random.draw() * 327.67f;
        const float w = random.draw() * 327.67f;
        acc += std::fabs(phaseNoise(Vector(x, y, z), w));
    }
    return acc / 10000.0f;
}

float smoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

// The thresholds with a smoothing width (0: the hard ones).
float thresholds(float res, float low, float high, float width) {
    const float a = low - width, b = low + width, c = high - width, d = high + width;
    if (a > res) return 0.0f;
    if (res > d) return 1.0f;
    if (b > res) return (res - low) * smoothStep((res - a) / (b - a)) / (high - low);
    if (c > res) return (res - low) / (high - low);
    const float s = smoothStep((res - c) / (d - c));
    return (res - low) * (1.0f - s) / (high - low) + s;
}

class FilteredScene : public TexMaxScene {
public:
    FilteredScene() {
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
        uvw = create("UVWGenFixture");
        inputs.push_back(uvw);
    }

    Plugin* map(const char* type) {
        Plugin* p = create(type);
        connect(p, "uvwgen", uvw);
        for (const char* name : {"color1", "color2"}) {
            inputs.push_back(colorInput(name[5] == '1' ? AColor(0, 0, 0, 1) : AColor(1, 1, 1, 1)));
            connect(p, name, inputs.back());
        }
        return p;
    }

    // A shading point whose uvw footprint is (w, w, w), filtered when w is not 0.
    QuilContext& at(const Vector& point, float w) {
        QuilContext& rc = context();
        rc.shadePointF = point;
        rc.dPdx = Vector(w, w, w);
        rc.dPdy = Vector(0, 0, 0);
        rc.filterTextures = 1;
        return rc;
    }

    float blendAt(Plugin* p, const Vector& point, float w) { return colorOf(p)->getTexColor(at(point, w)).color.r; }

    Plugin* uvw;
    std::vector<Plugin*> inputs;  // the generator and the colour inputs
};

Vector samplePoint(int k) { return Vector(0.37f * k + 0.11f, 0.23f * k - 0.4f, 0.05f * k + 0.3f); }

// Footprint w: levels = log2(1 / w). Fractal with iterations 5 at levels 2 sums two octaves; the
// regular type at levels -1 uses a smoothing width of 0.4 and fades halfway to the frame's average,
// which the same object returns once levels fall below -3. A zero footprint does not filter.
TEST(TexNoiseMaxFilter, FootprintLowersOctavesSmoothsAndFades) {
    FilteredScene scene;
    Plugin* fractal = scene.map("TexNoiseMax");
    scene.setInt(fractal, "type", 1);
    scene.setFloat(fractal, "iterations", 5.0f);
    Plugin* regular = scene.map("TexNoiseMax");
    scene.setFloat(regular, "low", 0.3f);
    scene.setFloat(regular, "high", 0.8f);
    scene.setFloat(regular, "phase", 2.25f);
    scene.begin();

    const float average = scene.blendAt(regular, Vector(1, 2, 3), 16.0f);
    EXPECT_GT(average, 0.05f);
    EXPECT_EQ(scene.blendAt(regular, Vector(-4, 0.5f, 9), 32.0f), average);
    scene.begin();
    EXPECT_EQ(scene.blendAt(regular, Vector(1, 2, 3), 16.0f), average) << "the same average on every frame";
    for (int k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        const Vector p = samplePoint(k);
        const float sum = noiseAt(p) + noiseAt(p * 2.0f) / 2.0f;
        const float fractalExpected = thresholds((sum + 1.0f) * 0.5f, 0.0f, 1.0f, 0.05f);
        EXPECT_NEAR(scene.blendAt(fractal, p, 0.25f), std::fmin(1.0f, std::fmax(0.0f, fractalExpected)), 2e-5f);

        const float res = 0.5f + 0.5f * phaseNoise(p, 2.25f);
        const float smoothed = std::fmin(1.0f, std::fmax(0.0f, thresholds(res, 0.3f, 0.8f, 0.4f)));
        EXPECT_NEAR(scene.blendAt(regular, p, 2.0f), smoothed * 0.5f + 0.5f * average, 2e-5f);
        const float hard = std::fmin(1.0f, std::fmax(0.0f, thresholds(res, 0.3f, 0.8f, 0.0f)));
        EXPECT_NEAR(scene.blendAt(regular, p, 0.0f), hard, 2e-5f);
    }
}

// The frame's average is the mean of the unfiltered blend values at the generator's 10000
// points (three draws each, times 327.67), as the same object gives them one by one.
TEST(TexNoiseMaxFilter, FrameAverageIsTheMeanAtTheGeneratorsPoints) {
    FilteredScene scene;
    Plugin* regular = scene.map("TexNoiseMax");
    scene.setFloat(regular, "low", 0.3f);
    scene.setFloat(regular, "high", 0.8f);
    scene.setFloat(regular, "phase", 2.25f);
    scene.begin();
    NoiseRandom random;
    float sum = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        const float x = random.draw() * 327.67f, y = random.draw() * 327.67f, z = random.draw() * 327.67f;
        sum += scene.blendAt(regular, Vector(x, y, z), 0.0f);
    }
    EXPECT_NEAR(scene.blendAt(regular, Vector(1, 2, 3), 16.0f), sum / 10000.0f, 1e-5f);
}

// Smoke with iterations 25 sums 19 octaves, each displaced along its drift vector (three draws
// of a fresh generator per octave, 2r - 1) by phase x 2.4^i.
TEST(TexSmoke, TwentyFiveIterationsSumNineteenDriftedOctaves) {
    FilteredScene scene;
    Plugin* smoke = scene.map("TexSmoke");
    scene.setInt(smoke, "iterations", 25);
    scene.setFloat(smoke, "phase", 0.7f);
    scene.setFloat(smoke, "exponent", 1.0f);
    scene.setFloat(smoke, "size", 4.0f);
    scene.begin();
    NoiseRandom random;
    Vector drift[19];
    for (Vector& d : drift) {
        const float r1 = random.draw(), r2 = random.draw(), r3 = random.draw();
        d = Vector(r1 - 1.0f + r1, r2 - 1.0f + r2, r3 - 1.0f + r3);
    }
    for (int k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        const Vector p = samplePoint(k);
        Vector q = p / 4.0f;
        float sum = 0.0f, a = 1.0f, g = 1.0f;
        for (const Vector& d : drift) {
            sum += std::fabs(noiseAt(q + d * (g * 0.7f))) / a;
            q *= 2.0f;
            g *= 2.4f;
            a *= 2.0f;
        }
        EXPECT_NEAR(scene.blendAt(smoke, p, 0.0f), std::fmin(sum, 1.0f), 2e-5f);
    }
}

// Several objects begin their first frame at once on different threads; the mean of |phase
// noise| they share is computed once, and turbulence with iterations 5 at levels 3 adds the
// octaves at 8 and 16 as (1/8 + 1/16) times it.
TEST(TexNoiseMaxThreads, MeanPhaseNoiseOnceAcrossConcurrentFrameBegins) {
    constexpr int objects = 6;
    FilteredScene scene;
    std::vector<Plugin*> maps;
    for (int i = 0; i < objects; ++i) {
        maps.push_back(scene.map("TexNoiseMax"));
        scene.setInt(maps.back(), "type", 2);
        scene.setFloat(maps.back(), "iterations", 5.0f);
    }
    scene.host.renderBegin();
    QuilRenderer* renderer = &scene.host.getRenderer();
    for (Plugin* p : scene.inputs) getQuilPluginInterface(p)->frameBegin(renderer);
    std::vector<std::thread> threads;
    for (Plugin* p : maps) threads.emplace_back([p, renderer] { getQuilPluginInterface(p)->frameBegin(renderer); });
    for (std::thread& t : threads) t.join();

    const float mean = meanAbsolutePhaseNoise();
    int checked = 0;
    for (int k = 0; k < 40 && checked < 5; ++k) {
        const Vector p = samplePoint(k);
        const float res = std::fabs(noiseAt(p)) + std::fabs(noiseAt(p * 2.0f)) / 2.0f +
                          std::fabs(noiseAt(p * 4.0f)) / 4.0f + (1.0f / 8 + 1.0f / 16) * mean;
        if (res < 0.03f || res > 0.97f) continue;  // outside the unsmoothed middle of the thresholds
        ++checked;
        for (Plugin* m : maps) EXPECT_NEAR(scene.blendAt(m, p, 0.125f), res, 2e-5f) << k;
    }
    EXPECT_EQ(checked, 5);
    scene.host.frameEnd();
    scene.host.renderEnd();
}

// Each map's bump vector is its blend value's forward differences over the uvw footprint, times
// the map's scale: read the four blend values as colours between black and white with the same
// footprint, at points where none of them is clamped.
TEST(ProceduralMapGradients, BumpIsTheScaledForwardDifference) {
    constexpr float size = 2.5f;
    struct Case {
        const char* plugin;
        float scale;
    } const cases[] = {
        {"TexNoiseMax", size},       {"TexMarbleMax", 100.0f * size / 500.0f}, {"TexSpeckle", size * 0.1f},
        {"TexSmoke", size},          {"TexStucco", size},                      {"TexSplat", 1.0f},
    };
    FilteredScene scene;
    std::vector<Plugin*> maps;
    for (const Case& c : cases) {
        maps.push_back(scene.map(c.plugin));
        scene.setFloat(maps.back(), "size", size);
    }
    scene.begin();
    const Vector step(0.01f, 0.02f, 0.0f);  // the footprint box of dPdx and dPdy below
    for (size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(cases[i].plugin);
        int checked = 0;
        for (int k = 0; k < 200 && checked < 3; ++k) {
            const Vector p = samplePoint(k) * 3.0f;
            float v[3];
            const Vector at[3] = {p, p + Vector(step.x, 0, 0), p + Vector(0, step.y, 0)};
            bool inside = true;
            for (int j = 0; j < 3; ++j) {
                QuilContext& rc = scene.at(at[j], 0.0f);
                rc.dPdx = Vector(step.x, 0, 0);
                rc.dPdy = Vector(0, step.y, 0);
                v[j] = colorOf(maps[i])->getTexColor(rc).color.r;
                inside = inside && v[j] > 1e-5f && v[j] < 1.0f - 1e-5f;
            }
            if (!inside || v[1] == v[0] || v[2] == v[0]) continue;
            ++checked;
            QuilContext& rc = scene.at(p, 0.0f);
            rc.dPdx = Vector(step.x, 0, 0);
            rc.dPdy = Vector(0, step.y, 0);
            const Vector expected((v[1] - v[0]) / step.x * cases[i].scale, (v[2] - v[0]) / step.y * cases[i].scale, 0.0f);
            const Vector bump = colorOf(maps[i])->getTexBumpVector(rc);
            for (int c = 0; c < 2; ++c) EXPECT_NEAR(bump[c], expected[c], 1e-4f * (1.0f + std::fabs(expected[c])));
            EXPECT_EQ(bump.z, 0.0f);
        }
        EXPECT_EQ(checked, 3);
    }
}

}  // namespace
