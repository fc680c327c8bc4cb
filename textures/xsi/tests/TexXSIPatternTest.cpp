// The procedural patterns of quil_TexXSI shaded through the host: each case's expected colour
// comes from the pattern's formula evaluated here.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "textures/single/common/tests/ProceduralTestScene.h"
#include "textures/xsi/XsiCells.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {

const AColor black(0.0f, 0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);

AColor grey(float g) { return AColor(g, g, g, 1.0f); }

struct XsiScene : ProceduralTestScene {
    explicit XsiScene(const char* plugin) : ProceduralTestScene("TexXSI", plugin) {}
};

// Squared distance, in cell units, to the nearest feature point over the 7 x 7 cells around
// the point's own; and that point.
float nearestBruteForce(float x, float y, XsiPoint* nearest = nullptr) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    float best = 1e10f;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            const XsiPoint f = xsiCellFeaturePoint(ix + dx, iy + dy);
            const float d = (f.x - x) * (f.x - x) + (f.y - y) * (f.y - y);
            if (d < best) {
                best = d;
                if (nearest) *nearest = f;
            }
        }
    return best;
}

TEST(TexXSICell, GreyFadeAroundFeaturePoints) {
    XsiScene s("TexXSICell");
    s.begin();
    const XsiPoint f = xsiCellFeaturePoint(3, 7);
    expectColor(s.at(f.x * 0.04f, f.y * 0.04f), white, 1e-3f);

    std::mt19937 rng(104);
    std::uniform_real_distribution<float> uv(-2.0f, 2.0f);
    for (int n = 0; n < 400; ++n) {
        const float u = uv(rng), v = uv(rng);
        const float d2 = nearestBruteForce(u / 0.04f, v / 0.04f);
        expectColor(s.at(u, v), d2 < 1.0f ? grey(1.0f - std::sqrt(d2)) : black, 1e-4f);
    }
    // Points one cell or more from every feature point are rare: find some on a grid.
    int farPoints = 0;
    for (int i = 0; i < 200 && farPoints < 5; ++i)
        for (int j = 0; j < 200 && farPoints < 5; ++j) {
            const float x = 0.25f * i, y = 0.25f * j;
            if (nearestBruteForce(x, y) < 1.0f) continue;
            ++farPoints;
            expectColor(s.at(x * 0.04f, y * 0.04f), black, 0.0f);
        }
    EXPECT_GT(farPoints, 0);

    AColor min, max;
    s.range(min, max);
    expectColor(min, black);
    expectColor(max, white);
}

// A UVW generator answers the colour texture's ID too; bound to a colour input it counts as
// unset, so the feature point keeps the cells colour.
TEST(TexXSICell, UVWGeneratorOnAColourInputIsNotEvaluated) {
    XsiScene s("TexXSICell");
    s.connect(s.texture, "cells_color_tex", s.create("UVWGenFixture"));
    s.setColor(s.texture, "background_color_tex", AColor(0.2f, 0.4f, 0.6f, 0.5f));
    s.begin();
    const XsiPoint f = xsiCellFeaturePoint(-5, 2);
    expectColor(s.at(f.x * 0.04f, f.y * 0.04f), white, 1e-3f);
}

TEST(TexXSIRock, DiffusionSetsTheEdge) {
    std::mt19937 rng(105);
    std::uniform_real_distribution<float> uvw(-1.0f, 1.0f);
    const float grain = 0.01f * 0.2f;

    XsiScene hard("TexXSIRock");
    hard.setFloat(hard.texture, "diffusion", 0.0f);
    hard.begin();
    for (int n = 0; n < 100; ++n) {
        const Vector p(uvw(rng), uvw(rng), uvw(rng));
        const float noise = xsiValueNoise(p.x / grain, p.y / grain, p.z / grain);
        expectColor(hard.at(p.x, p.y, p.z), noise > 0.5f ? white : black, 0.0f);
    }

    // Where the noise equals mix_ratio the colours mix evenly, for any diffusion.
    const Vector p(0.123f, -0.456f, 0.789f);
    for (float diffusion : {0.05f, 1.0f, -2.0f}) {
        XsiScene even("TexXSIRock");
        even.setFloat(even.texture, "diffusion", diffusion);
        even.setFloat(even.texture, "mix_ratio", xsiValueNoise(p.x / grain, p.y / grain, p.z / grain));
        even.begin();
        expectColor(even.at(p.x, p.y, p.z), grey(0.5f), 1e-6f);
    }
}

// The uvw always comes from the generator: a scene's "use_3d_mapping" changes nothing, even
// where the 3D point lies elsewhere.
TEST(TexXSIRock, IgnoresTheScenesUse3dMapping) {
    for (const char* plugin : {"TexXSIRock", "TexXSIVein"}) {
        SCOPED_TRACE(plugin);
        XsiScene s(plugin);
        s.set(s.texture, "use_3d_mapping", ParamItem::fromBool(true));
        s.begin();
        QuilContext rc = s.context();
        rc.shadePointF = Vector(0.3f, 0.4f, 0.1f);
        QuilContext on3d = rc;
        on3d.hitKind = 1;
        on3d.shadePoint = TracePoint(5.0, 6.0, 7.0);
        expectColor(s.at(on3d), s.at(rc), 0.0f);
    }
}

// Wood without wobble, randomness or grain: rings about (center_u, center_v) in every cell,
// from the ring law written out here.
double ringCoordinate(float d, float age, float layer) {
    const double l = std::max(layer, 0.001f);
    return 0.5 * age * l > d ? std::sqrt(2.0 * age * d / l) : (0.5 * age * l + d) / l;
}

TEST(TexXSIWood, RingsWithoutWobbleOrRandomness) {
    const AColor filler(0.82f, 0.62f, 0.47f, 1.0f), vein(0.15f, 0.07f, 0.03f, 1.0f);
    struct Case {
        float veinSpread, layerSize, age;
    };
    const Case cases[] = {{0.25f, 0.05f, 50.0f}, {0.25f, 0.05f, 2.0f}, {0.0f, 0.05f, 50.0f}, {0.3f, 0.0f, 50.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.veinSpread << " " << c.layerSize << " " << c.age);
        XsiScene s("TexXSIWood");
        s.setFloat(s.texture, "randomness", 0.0f);
        s.setFloat(s.texture, "grain_density", 0.0f);
        s.setFloat(s.texture, "center_u", 0.4f);
        s.setFloat(s.texture, "center_v", 0.45f);
        s.setFloat(s.texture, "vein_spread", c.veinSpread);
        s.setFloat(s.texture, "layer_size", c.layerSize);
        s.setFloat(s.texture, "age", c.age);
        s.begin();
        for (float d : {0.0f, 0.013f, 0.1234f, 0.2876f})
            for (float angle : {0.0f, 2.0f, 4.0f})
                for (int cell : {0, 3, -2}) {
                    const float u = cell + 0.4f + d * std::cos(angle), v = -cell + 0.45f + d * std::sin(angle);
                    // The distance as the cell's own coordinates give it: near the centre the
                    // rings crowd, so the rounding of u - floor(u) shows.
                    const float du = u - std::floor(u) - 0.4f, dv = v - std::floor(v) - 0.45f;
                    const double r = ringCoordinate(std::sqrt(du * du + dv * dv), c.age, c.layerSize);
                    const double q = r - std::floor(r);
                    // At a ring's edge the share jumps from vein to filler; compare away from it.
                    if (std::min(q, 1.0 - q) < 1e-3 && r > 1e-3) continue;
                    const float a = c.veinSpread != 0.0f ? float(std::exp(-q / c.veinSpread)) : 1.0f;
                    expectColor(s.at(u, v), filler * (1.0f - a) + vein * a, 2e-3f);
                }
    }
}

// A negative grain bias has no power law: no grain, as with bias 0, and no NaN.
TEST(TexXSIWood, NegativeGrainBiasDrawsNoGrain) {
    XsiScene off("TexXSIWood"), negative("TexXSIWood");
    off.setFloat(off.texture, "grain_bias", 0.0f);
    negative.setFloat(negative.texture, "grain_bias", -0.5f);
    for (XsiScene* s : {&off, &negative}) s->setFloat(s->texture, "grain_density", 1.0f);
    off.begin();
    negative.begin();
    std::mt19937 rng(106);
    std::uniform_real_distribution<float> uv(-3.0f, 3.0f);
    for (int n = 0; n < 50; ++n) {
        const float u = uv(rng), v = uv(rng);
        const AColor c = negative.at(u, v);
        ASSERT_FALSE(std::isnan(c.color.r));
        expectColor(c, off.at(u, v), 0.0f);
    }
}

// At uvw (0, 0, 0) every octave of the gradient noise is 0, so v = 0.5.
TEST(TexXSIVein, BandAndFadeAtTheOrigin) {
    struct Case {
        const char* what;
        float complexity, thickness, falloff, sharpness, intensity, time;
        AColor expected;
    };
    const Case cases[] = {
        // band [0.44, 0.46]: d = 0.04, e = 0.04 / (0.46 * 0.5 + 0.5 * 0.04) = 0.16; X = 0.84
        {"fade", 2.0f, 0.1f, 0.5f, 0.5f, 1.0f, 0.0f, grey(0.84f * 0.5f)},
        {"time 62.5 centres the band on 0.5", 2.0f, 0.1f, 0.5f, 0.5f, 1.0f, 62.5f, white},
        {"under one octave", 0.9f, 0.1f, 0.5f, 0.5f, 0.25f, 0.0f, grey(0.25f)},
        {"sharpness 1", 3.0f, 0.1f, 0.5f, 1.0f, 1.0f, 0.0f, black},
        {"falloff 0", 2.0f, 0.1f, 0.0f, 0.0f, 1.0f, 0.0f, black},
        // band edge 0 with falloff 1: the fade's denominator is 0, full fade
        {"zero fade denominator", 2.0f, 0.0f, 1.0f, 0.0f, 1.0f, -562.5f, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XsiScene s("TexXSIVein");
        s.setFloat(s.texture, "complexity", c.complexity);
        s.setFloat(s.texture, "thickness", c.thickness);
        s.setFloat(s.texture, "falloff", c.falloff);
        s.setFloat(s.texture, "sharpness", c.sharpness);
        s.setFloat(s.texture, "intensity", c.intensity);
        s.setFloat(s.texture, "time", c.time);
        s.begin();
        expectColor(s.at(0.0f, 0.0f, 0.0f), c.expected, 1e-5f);
    }
}

TEST(TexXSIFabric, GapsAndRepeat) {
    std::mt19937 rng(108);
    std::uniform_real_distribution<float> uv(-2.0f, 2.0f);

    XsiScene gaps("TexXSIFabric");
    gaps.setFloat(gaps.texture, "uthread_width", 0.0f);
    gaps.setFloat(gaps.texture, "vthread_width", 0.0f);
    gaps.begin();
    for (int n = 0; n < 50; ++n) expectColor(gaps.at(uv(rng), uv(rng)), AColor(0.0f, 0.0f, 0.5f, 1.0f), 0.0f);

    XsiScene plain("TexXSIFabric");
    // The brightness noise is read at 0.11 · X and 0.1 · Y, which do not repeat with the weave:
    // it is off too.
    for (const char* name : {"randomness", "u_wave", "v_wave", "width_variation", "bright_variation"})
        plain.setFloat(plain.texture, name, 0.0f);
    plain.begin();
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            const float u = 0.0015f + i / 320.0f, v = 0.0035f + j / 320.0f;
            const AColor c = plain.at(u, v);
            expectColor(plain.at(u + 0.1f, v), c, 1e-3f);
            expectColor(plain.at(u, v + 0.1f), c, 1e-3f);
            expectColor(plain.at(u + 0.3f, v - 0.2f), c, 1e-3f);
        }
}

TEST(TexXSIFabric, BrightVariationIsASwitch) {
    XsiScene half("TexXSIFabric"), full("TexXSIFabric");
    half.setFloat(half.texture, "bright_variation", 0.5f);
    full.setFloat(full.texture, "bright_variation", 1.0f);
    half.begin();
    full.begin();
    std::mt19937 rng(1081);
    std::uniform_real_distribution<float> uv(-2.0f, 2.0f);
    for (int n = 0; n < 50; ++n) {
        const float u = uv(rng), v = uv(rng);
        expectColor(half.at(u, v), full.at(u, v), 0.0f);
    }
}

// The wave height by its formula, in double precision.
double rippleHeight(double d, double amplitude, double time, double frequency) {
    const double twoPi = 6.283185307179586;
    const double envelope = 0.5 * std::cos(twoPi * d) + 0.5;
    return envelope * std::cos(twoPi * ((d - time) * frequency + d)) * amplitude;
}

TEST(TexXSIRipple, PacketAroundTheOrigin) {
    struct Case {
        const char* what;
        float time, amplitude, u, v;
    };
    const Case cases[] = {
        {"no time", 0.0f, 1.0f, -0.9f, -1.0f},        {"no amplitude", 1.0f, 0.0f, -0.9f, -1.0f},
        {"outside the packet", 1.0f, 1.0f, 0.5f, 0.5f}, {"inside", 1.0f, 1.0f, -0.9f, -1.0f},
        {"inside, off axis", 1.0f, 0.3f, -1.2f, -0.85f}, {"saturated", 1.0f, 100.0f, -0.95f, -1.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XsiScene s("TexXSIRipple");
        s.setFloat(s.texture, "Time", c.time);
        s.setFloat(s.texture, "Amplitude", c.amplitude);
        s.begin();
        const double d = std::hypot(c.u + 1.0, c.v + 1.0);
        const double w = c.time > 0.0f && d < 0.5 ? rippleHeight(d, c.amplitude, c.time, 10.0) : 0.0;
        const float k = float(std::min(1.0, std::max(0.0, 0.5 + w)));
        expectColor(s.at(c.u, c.v), grey(1.0f - k), 1e-4f);
    }
}

TEST(TexXSIFlagstone, StonesAndMortar) {
    std::mt19937 rng(110);
    std::uniform_real_distribution<float> uv(-2.0f, 2.0f);

    XsiScene stones("TexXSIFlagstone");
    stones.setFloat(stones.texture, "mortar_width", 0.0f);
    stones.begin();
    for (int n = 0; n < 200; ++n) {
        const float u = uv(rng), v = uv(rng);
        XsiPoint f;
        nearestBruteForce(u / 0.11f, v / 0.11f, &f);
        // The stone's value from its feature point, by the hash written out here.
        const uint32_t x = uint32_t(int64_t(f.x * 200.0f)), y = uint32_t(int64_t(f.y * 300.0f));
        uint32_t h = ((x ^ y ^ (x << 3) ^ (y >> 2)) * 131779u - y + 1299689u) * 19394489u;
        h ^= h << 1;
        const float g = float((h * 1217u + 179424671u) / 4294967296.0);
        expectColor(stones.at(u, v), grey(g), 1e-6f);
    }

    XsiScene mortar("TexXSIFlagstone");
    mortar.setFloat(mortar.texture, "mortar_width", 1.0f);
    mortar.setColor(mortar.texture, "color1", AColor(0.5f, 0.25f, 0.0f, 1.0f));
    mortar.begin();
    for (int n = 0; n < 20; ++n) expectColor(mortar.at(uv(rng), uv(rng)), AColor(0.5f, 0.25f, 0.0f, 1.0f), 0.0f);
}

TEST(TexXSISnow, NormalAgainstThreshold) {
    const AColor snow(0.0f, 0.0f, 1.0f, 1.0f);
    struct Case {
        const char* what;
        float normalY, thickness, depthDecay;
        AColor expected;
    };
    const Case cases[] = {
        {"straight up", 1.0f, 0.7f, 5.0f, AColor(0.3f, 0.3f, 1.0f, 1.0f)},
        {"at 1 - threshold", 0.1f, 0.7f, 5.0f, white},
        {"downward", -1.0f, 0.7f, 5.0f, white},
        // d = 0.4: c = min(1, 0.4 * 5) * 0.7
        {"part way", 0.5f, 0.7f, 5.0f, white * 0.3f + snow * 0.7f},
        {"full cover", 0.2f, 1.0f, 1000.0f, snow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XsiScene s("TexXSISnow");
        s.setFloat(s.texture, "randomness", 0.0f);
        s.setFloat(s.texture, "thickness", c.thickness);
        s.setFloat(s.texture, "depth_decay", c.depthDecay);
        s.begin();
        QuilContext rc = s.context();
        rc.shadePointF = Vector(0.3f, 0.2f, 0.1f);
        rc.smoothNormal = Vector(0.0f, c.normalY, std::sqrt(std::max(0.0f, 1.0f - c.normalY * c.normalY)));
        expectColor(s.at(rc), c.expected, 1e-5f);
    }
}

// Every pattern: the filtered colour is the colour, and no bump comes through the uvw gradient.
TEST(TexXSIPatterns, FilteringAndBump) {
    for (const char* plugin : {"TexXSICell", "TexXSIRock", "TexXSIWood", "TexXSIVein", "TexXSIFabric", "TexXSIRipple",
                               "TexXSIFlagstone", "TexXSISnow"}) {
        SCOPED_TRACE(plugin);
        XsiScene s(plugin);
        s.begin();
        for (float u : {-0.7f, 0.13f, 0.61f}) {
            QuilContext rc = s.context();
            rc.shadePointF = Vector(u, 0.37f, 0.2f);
            rc.smoothNormal = Vector(0.0f, 0.96f, 0.28f);
            rc.dPdx = Vector(0.01f, 0.0f, 0.0f);
            rc.dPdy = Vector(0.0f, 0.01f, 0.0f);
            const AColor plain = s.at(rc);
            rc.filterTextures = 1;
            expectColor(s.at(rc), plain, 0.0f);
            EXPECT_EQ(colorOf(s.texture)->getTexBumpVector(rc), Vector(0.0f, 0.0f, 0.0f));
        }
    }
}

}  // namespace
