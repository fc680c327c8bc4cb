// TexXSIWood's wobble, randomness and grain and TexXSIFabric's weave against the textures'
// formulas written out here over the library's value noise; and both, with the rock, far from
// the origin and under extreme settings.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "textures/single/common/tests/ProceduralTestScene.h"
#include "textures/xsi/XsiBlend.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {

float noise(const Vector& p) { return xsiValueNoise(p.x, p.y, p.z); }

// --- TexXSIWood ---------------------------------------------------------------------------------

struct WoodSettings {
    float veinSpread = 0.25f, grainBias = 0.5f, grainSize = 0.5f, grainDensity = 0.5f;
    bool wobblyStruct = true;
    float age = 50.0f, layerSize = 0.05f, randomness = 0.5f, centerU = 0.5f, centerV = -0.5f;
    float ratio = 0.35f, complexity = 0.35f, uAmp = 0.0f, vAmp = 0.0f;
    Vector frequency = Vector(1.0f, 1.0f, 1.0f);
    bool absolute = false;
};

const AColor filler(0.82f, 0.62f, 0.47f, 1.0f), vein(0.15f, 0.07f, 0.03f, 1.0f), grainColor(0.11f, 0.03f, 0.0f, 1.0f);

// Φ(k / 10), k = 0 .. 36, to four decimals.
const double normalCdf[37] = {0.5,    0.5398, 0.5793, 0.6179, 0.6554, 0.6915, 0.7257, 0.7580, 0.7881, 0.8159,
                              0.8413, 0.8643, 0.8849, 0.9032, 0.9192, 0.9332, 0.9452, 0.9554, 0.9641, 0.9713,
                              0.9772, 0.9821, 0.9861, 0.9893, 0.9918, 0.9938, 0.9953, 0.9965, 0.9974, 0.9981,
                              0.9986, 0.9990, 0.9993, 0.9995, 0.9997, 0.9998, 0.9998};

double cdfLookup(double s) {
    if (s >= 1.0) return float(normalCdf[36]);
    if (s <= 0.0) return float(normalCdf[0]);
    const int k = int(std::floor(36.0 * s));
    const double lo = float(normalCdf[k]), hi = float(normalCdf[k + 1]);
    return lo + (36.0 * s - k) * (hi - lo);
}

struct Offset {
    float du, dv;
};

Offset wobble(const Vector& p, const WoodSettings& w) {
    if (w.uAmp == 0.0f && w.vAmp == 0.0f) return {0.0f, 0.0f};
    const int n = int(w.complexity);
    const float f = w.complexity - float(n);
    const Vector& fr = w.frequency;
    Vector a(p.x * fr.x, p.y * fr.y, p.z * fr.z), b(p.y * fr.x + 111.0f, p.z * fr.y - 17.0f, p.x * fr.z - 31.0f);
    float aU = 2.0f * w.uAmp, aV = 2.0f * w.vAmp, sU = 0.0f, sV = 0.0f, wU = 0.0f, wV = 0.0f;
    const auto octave = [&](float ampU, float ampV) {
        const float nA = noise(a) - 0.5f, nB = noise(b) - 0.5f;
        sU += (w.absolute ? std::fabs(nA) : nA) * ampU;
        sV += (w.absolute ? std::fabs(nB) : nB) * ampV;
        if (w.absolute) {
            wU += ampU;
            wV += ampV;
        }
    };
    for (int i = 0; i < n; ++i) {
        octave(aU, aV);
        a = a * 2.0f;
        b = b * 2.0f;
        aU *= w.ratio;
        aV *= w.ratio;
    }
    if (f != 0.0f) octave(aU * f, aV * f);
    return w.absolute ? Offset{sU - 0.25f * wU, sV - 0.25f * wV} : Offset{sU, sV};
}

// The grain weight at the point (x, y) after the structure wobble, z undisplaced; 0 where no
// grain shows.
float grainWeight(const WoodSettings& w, float x, float y, float z) {
    if (w.grainBias == 0.0f || w.grainDensity == 0.0f) return 0.0f;
    const Vector g = w.grainSize != 0.0f
                         ? Vector(100.0f * x / w.grainSize, 100.0f * y / w.grainSize, 2.0f * z / w.grainSize)
                         : Vector(1000.0f * x, 1000.0f * y, 20.0f * z);
    const float m = xsiValueNoise(g.x, g.y + 3.0f * std::sin(0.05f * g.z), g.z);
    const double S = (double(m) - 0.485) * 2.4036289027722493;
    const float share = float(S >= 0.0 ? cdfLookup(std::min(S, 1.0)) : 1.0 - cdfLookup(std::min(-S, 1.0)));
    const float U = 1.0f - w.grainDensity;
    if (!(share > U)) return 0.0f;
    const float weight = (share - U) / (1.0f - U);
    return w.grainBias != 0.5f ? std::pow(weight, std::log(w.grainBias) / std::log(0.5f)) : weight;
}

// The grain over the ring colour at the point (x, y) after the structure wobble, z undisplaced.
AColor withGrain(const WoodSettings& w, const AColor& colour, float x, float y, float z) {
    const float weight = grainWeight(w, x, y, z);
    if (weight == 0.0f) return colour;
    return colour * (1.0f - weight) + grainColor * weight;
}

// The wood colour at p; false where the point lies on a ring's or a cell's edge, where a jump
// lets rounding decide.
bool woodColor(const WoodSettings& w, const Vector& p, AColor& colour) {
    const bool wobbling = w.uAmp != 0.0f || w.vAmp != 0.0f;
    float x = p.x, y = p.y;
    if (w.wobblyStruct && wobbling) {
        const Offset d = wobble(p, w);
        x += d.du;
        y += d.dv;
    }
    const float cx = std::floor(x), cy = std::floor(y);
    float s = x - cx, t = y - cy;
    if (std::min({s, t, 1.0f - s, 1.0f - t}) < 1e-3f) return false;
    if (!w.wobblyStruct && wobbling) {
        const Offset d = wobble(p, w);
        s += d.du;
        t += d.dv;
    }
    const float d = std::sqrt((s - w.centerU) * (s - w.centerU) + (t - w.centerV) * (t - w.centerV));
    const float L = std::max(w.layerSize, 0.001f), A = w.age;
    float r = 0.5f * A * L > d ? std::sqrt(2.0f * A * d / L) : (0.5f * A * L + d) / L;
    if (w.randomness != 0.0f) r = r + xsiValueNoise(cx, cy, r) * w.randomness;
    const float q = r - std::floor(r);
    if (std::min(q, 1.0f - q) < 1e-3f) return false;
    const float a = w.veinSpread != 0.0f ? std::exp(-q / w.veinSpread) : 1.0f;
    colour = withGrain(w, filler * (1.0f - a) + vein * a, x, y, p.z);
    return true;
}

// Colours fed to the texture's inputs in place of its defaults.
struct WoodInputs {
    AColor filler, vein, grain;
};

struct WoodScene : ProceduralTestScene {
    explicit WoodScene(const WoodSettings& w, const WoodInputs* inputs = nullptr) : ProceduralTestScene("TexXSI", "TexXSIWood") {
        const std::pair<const char*, float> floats[] = {
            {"vein_spread", w.veinSpread}, {"grain_bias", w.grainBias}, {"grain_size", w.grainSize},
            {"grain_density", w.grainDensity}, {"age", w.age}, {"layer_size", w.layerSize},
            {"randomness", w.randomness}, {"center_u", w.centerU}, {"center_v", w.centerV},
            {"ratio", w.ratio}, {"complexity", w.complexity}, {"u_amp", w.uAmp}, {"v_amp", w.vAmp}};
        for (const auto& f : floats) setFloat(texture, f.first, f.second);
        set(texture, "wobbly_struct", ParamItem::fromBool(w.wobblyStruct));
        set(texture, "absolute", ParamItem::fromBool(w.absolute));
        set(texture, "frequency", ParamItem::fromVector(w.frequency));
        if (inputs) {
            const std::pair<const char*, AColor> colours[] = {
                {"filler_color_tex", inputs->filler}, {"vein_color_tex", inputs->vein}, {"grain_color_tex", inputs->grain}};
            // Constant inputs, bounded by their colour.
            for (const auto& c : colours) {
                Plugin* input = connectCounted(c.first, c.second);
                setColor(input, "raw_min", c.second);
                setColor(input, "raw_max", c.second);
            }
        }
        begin();
    }
};

TEST(TexXSIWood, WobbleRandomnessAndGrainFollowTheirFormulas) {
    struct Case {
        const char* what;
        WoodSettings w;
    };
    std::vector<Case> cases(7);
    cases[0].what = "defaults: randomness and grain";
    cases[1].what = "structure wobble, two and a half octaves";
    cases[1].w.uAmp = 0.3f, cases[1].w.vAmp = 0.2f, cases[1].w.complexity = 2.5f, cases[1].w.ratio = 0.5f;
    cases[1].w.frequency = Vector(2.0f, 3.0f, 1.0f), cases[1].w.grainDensity = 0.0f;
    cases[2].what = "absolute wobble inside each cell";
    cases[2].w.wobblyStruct = false, cases[2].w.absolute = true, cases[2].w.uAmp = 0.2f, cases[2].w.vAmp = 0.4f;
    cases[2].w.complexity = 1.7f, cases[2].w.ratio = 0.6f, cases[2].w.frequency = Vector(1.5f, 1.0f, 2.0f);
    cases[3].what = "negative complexity: one partial octave of negative weight";
    cases[3].w.uAmp = 0.3f, cases[3].w.vAmp = 0.1f, cases[3].w.complexity = -0.5f;
    cases[4].what = "grain with a bias and size of its own, no randomness";
    cases[4].w.randomness = 0.0f, cases[4].w.grainDensity = 0.8f, cases[4].w.grainBias = 0.3f;
    cases[4].w.grainSize = 0.2f;
    cases[5].what = "grain at the fixed fine scale over every point";
    cases[5].w.grainSize = 0.0f, cases[5].w.grainDensity = 1.0f;
    cases[6].what = "young rings";
    cases[6].w.age = 2.0f, cases[6].w.layerSize = 0.1f, cases[6].w.randomness = 1.5f;
    std::mt19937 rng(1106);
    std::uniform_real_distribution<float> uv(-2.0f, 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WoodScene s(c.w);
        int compared = 0;
        for (int n = 0; n < 300; ++n) {
            const Vector p(uv(rng), uv(rng), 0.25f * uv(rng));
            AColor expected;
            if (!woodColor(c.w, p, expected)) continue;
            expectColor(s.at(p.x, p.y, p.z), expected, 2e-4f);
            ++compared;
        }
        EXPECT_GT(compared, 200);
    }
}

// Extreme settings give a colour between the wood's colours, in bounded time: a grain scale
// that sends the grain point past the float range, points far out, and a complexity past any
// useful octave count (bounded, so 2e9 octaves give the sum of the octaves that still count).
TEST(TexXSIWood, ExtremeSettingsGiveAWoodColour) {
    WoodSettings tiny;
    tiny.grainSize = 1e-38f;
    WoodScene tinyGrain(tiny), defaults{WoodSettings()};
    for (float u : {0.3f, -1.7f, 1e10f, 1e30f}) {
        SCOPED_TRACE(u);
        for (WoodScene* s : {&tinyGrain, &defaults}) {
            const AColor c = s->at(u, u, 0.5f);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(c.color[k], grainColor.color[k] - 1e-6f);
                EXPECT_LE(c.color[k], filler.color[k] + 1e-6f);
            }
        }
    }

    // A ratio of 1e6 takes the amplitude 2 * 0.2 * 1e6^i past the float range at the eighth
    // octave: more octaves give the sum of the seven before it, in both modes.
    for (bool absolute : {false, true}) {
        WoodSettings growing, seven;
        for (WoodSettings* w : {&growing, &seven}) w->uAmp = 0.2f, w->vAmp = 0.3f, w->ratio = 1e6f, w->absolute = absolute;
        growing.complexity = 100.5f;
        seven.complexity = 7.0f;
        WoodScene growingScene(growing), sevenScene(seven);
        for (float u : {0.13f, 0.77f, -1.4f}) expectColor(growingScene.at(u, 0.5f * u, 0.2f), sevenScene.at(u, 0.5f * u, 0.2f), 0.0f);
    }

    // Inside each cell the same growing wobbles displace s and t by up to about 1e35 to 3e38,
    // whose squares pass the float range: so far from the centre the ring coordinate is a whole
    // number (a = 1), which gives the vein colour under the grain of the undisplaced point.
    const struct {
        float ratio, complexity;
    } farWobbles[] = {{2.0f, 100.5f}, {10.0f, 40.0f}, {1e6f, 7.0f}};
    for (const auto& far : farWobbles) {
        SCOPED_TRACE(testing::Message() << "ratio " << far.ratio << ", complexity " << far.complexity);
        WoodSettings w;
        w.wobblyStruct = false, w.uAmp = 0.2f, w.vAmp = 0.3f, w.ratio = far.ratio, w.complexity = far.complexity;
        WoodScene s(w);
        for (float u : {0.13f, 0.77f, -1.4f}) expectColor(s.at(u, 0.5f * u, 0.2f), withGrain(w, vein, u, 0.5f * u, 0.2f), 1e-6f);
    }

    WoodSettings many, hundred, none, zero;
    for (WoodSettings* w : {&many, &hundred, &none, &zero}) w->uAmp = 0.2f, w->vAmp = 0.3f;
    many.complexity = 2e9f;
    hundred.complexity = 200.0f;  // 0.35^200 has long underflowed: later octaves add 0
    none.complexity = -1e10f;     // a whole negative count: no octave at all
    zero.complexity = 0.0f;
    WoodScene manyScene(many), hundredScene(hundred), noneScene(none), zeroScene(zero);
    for (float u : {0.13f, 0.77f, -1.4f}) {
        expectColor(manyScene.at(u, 0.5f * u, 0.2f), hundredScene.at(u, 0.5f * u, 0.2f), 0.0f);
        expectColor(noneScene.at(u, 0.5f * u, 0.2f), zeroScene.at(u, 0.5f * u, 0.2f), 0.0f);
    }
}

// A small negative vein_spread grows the vein weight exp(-q / spread) past the float range, and a
// grain_bias above 1 raises the grain weight to a negative power that passes it near a weight of
// 0: the colour stays finite everywhere.
TEST(TexXSIWood, WeightsPastTheFloatRangeGiveFiniteColours) {
    struct Case {
        const char* what;
        WoodSettings w;
    };
    std::vector<Case> cases(8);
    cases[0].what = "vein_spread -1e-6", cases[0].w.veinSpread = -1e-6f;
    cases[1].what = "vein_spread -1e-3", cases[1].w.veinSpread = -1e-3f;
    cases[2].what = "vein_spread -1e-3, young wobbled rings", cases[2].w.veinSpread = -1e-3f;
    cases[2].w.age = 2.0f, cases[2].w.uAmp = 0.2f, cases[2].w.vAmp = 0.3f, cases[2].w.complexity = 2.5f;
    cases[3].what = "grain_bias 1e6", cases[3].w.grainBias = 1e6f;
    cases[4].what = "grain_bias 1e10", cases[4].w.grainBias = 1e10f;
    cases[5].what = "grain_bias 1e10, fine grain, no randomness", cases[5].w.grainBias = 1e10f;
    cases[5].w.grainSize = 0.0f, cases[5].w.randomness = 0.0f;
    cases[6].what = "grain_bias 1e6 inside wobbled cells", cases[6].w.grainBias = 1e6f;
    cases[6].w.wobblyStruct = false, cases[6].w.uAmp = 0.2f, cases[6].w.vAmp = 0.3f, cases[6].w.complexity = 2.5f;
    // The veins saturate at the largest float; a weight of at least 2 takes them past it again.
    cases[7].what = "grain_bias 10 over vein_spread -1e-6", cases[7].w.grainBias = 10.0f, cases[7].w.veinSpread = -1e-6f;
    std::mt19937 rng(130);
    std::uniform_real_distribution<float> uv(-2.0f, 2.0f);
    std::vector<Vector> points;
    for (int n = 0; n < 1500; ++n) points.emplace_back(uv(rng), uv(rng), 0.25f * uv(rng));
    for (float u : {1e10f, 1e30f}) points.emplace_back(u, u, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WoodScene s(c.w);
        int failed = 0;
        for (const Vector& p : points) failed += !isFiniteColor(s.at(p.x, p.y, p.z));
        EXPECT_EQ(failed, 0);
    }
}

// Where a weight passes the float range the blend saturates at the largest float toward the
// colour it reaches for, and a channel whose two colours agree keeps their value.
TEST(TexXSIWood, WeightsPastTheFloatRangeSaturate) {
    const float largest = std::numeric_limits<float>::max();
    // No grain or randomness: with the default rings the points below have ring fractions 0.72,
    // 0.72, 0.62 and 0.34, so exp(q / 1e-3) is at least e^337.
    const Vector points[] = {{0.5f, 0.5f, 0.0f}, {2.5f, -0.5f, 0.0f}, {0.5f, 0.0f, 0.0f}, {-0.8f, 0.3f, 0.0f}};
    const WoodInputs crossing{{0.0f, 1.0f, 0.5f, 0.25f}, {1.0f, 0.0f, 0.5f, 0.75f}, {}};
    for (float spread : {-1e-6f, -1e-3f}) {
        SCOPED_TRACE(spread);
        WoodSettings w;
        w.veinSpread = spread, w.grainDensity = 0.0f, w.randomness = 0.0f;
        WoodScene defaults(w), crossed(w, &crossing);
        for (const Vector& p : points) {
            expectColor(defaults.at(p.x, p.y, p.z), AColor(-largest, -largest, -largest, 1.0f), 0.0f);
            expectColor(crossed.at(p.x, p.y, p.z), AColor(largest, -largest, 0.5f, largest), 0.0f);
        }
    }

    // A grain colour at least 1 from the ring colour in every channel but alpha: where the grain
    // weight passes the float range, so does the blend in every one of them.
    const WoodInputs farGrain{filler, vein, {2.0f, -1.0f, 5.0f, 1.0f}};
    for (float bias : {1e6f, 1e10f}) {
        SCOPED_TRACE(bias);
        WoodSettings w;
        w.grainBias = bias;
        WoodScene s(w, &farGrain);
        std::mt19937 rng(1301);
        std::uniform_real_distribution<float> uv(-2.0f, 2.0f);
        int saturated = 0;
        for (int n = 0; n < 1500; ++n) {
            const Vector p(uv(rng), uv(rng), 0.25f * uv(rng));
            if (!std::isinf(grainWeight(w, p.x, p.y, p.z))) continue;
            expectColor(s.at(p.x, p.y, p.z), AColor(largest, -largest, largest, 1.0f), 0.0f);
            ++saturated;
        }
        EXPECT_GT(saturated, 0);
    }
}

// The reported colour range bounds every shaded colour. The vein and grain weights stay in
// [0, 1] for a vein_spread of at least 0 and a grain_bias up to 1 (or with no grain drawn): the
// range is then the span of the three colours. A negative spread or a bias above 1 takes a weight
// past 1, far enough to pass the float range, where the blend saturates: the range is then the
// whole float range.
TEST(TexXSIWood, ColourRangeBoundsEveryShadedColour) {
    const float largest = std::numeric_limits<float>::max();
    const AColor widest[2] = {AColor(-largest, -largest, -largest, -largest), AColor(largest, largest, largest, largest)};
    const AColor defaultSpan[2] = {AColor(0.11f, 0.03f, 0.0f, 1.0f), AColor(0.82f, 0.62f, 0.47f, 1.0f)};
    const WoodInputs inputs{{0.2f, 0.9f, 0.5f, 1.0f}, {0.6f, 0.1f, 0.5f, 0.5f}, {0.0f, 0.4f, 1.0f, 1.0f}};
    const AColor inputSpan[2] = {AColor(0.0f, 0.1f, 0.5f, 0.5f), AColor(0.6f, 0.9f, 1.0f, 1.0f)};
    struct Case {
        const char* what;
        WoodSettings w;
        const WoodInputs* inputs;
        const AColor* range;  // min, max
    };
    std::vector<Case> cases(12);
    cases[0] = {"defaults", {}, nullptr, defaultSpan};
    cases[1] = {"dense grain of bias 0.3", {}, nullptr, defaultSpan};
    cases[1].w.grainBias = 0.3f, cases[1].w.grainDensity = 0.8f;
    cases[2] = {"grain bias 1, wide veins", {}, nullptr, defaultSpan};
    cases[2].w.grainBias = 1.0f, cases[2].w.veinSpread = 2.0f;
    cases[3] = {"vein spread 0, connected colours", {}, &inputs, inputSpan};
    cases[3].w.veinSpread = 0.0f;
    cases[4] = {"grain bias 10 without grain", {}, nullptr, defaultSpan};
    cases[4].w.grainBias = 10.0f, cases[4].w.grainDensity = -0.5f;
    cases[5] = {"vein spread -0.5", {}, nullptr, widest};
    cases[5].w.veinSpread = -0.5f;
    cases[6] = {"vein spread -1e-3", {}, nullptr, widest};
    cases[6].w.veinSpread = -1e-3f;
    cases[7] = {"vein spread -1e-6, connected colours", {}, &inputs, widest};
    cases[7].w.veinSpread = -1e-6f, cases[7].w.grainDensity = 0.0f;
    cases[8] = {"grain bias 1.5", {}, nullptr, widest};
    cases[8].w.grainBias = 1.5f, cases[8].w.grainDensity = 0.9f;
    cases[9] = {"grain bias 10", {}, nullptr, widest};
    cases[9].w.grainBias = 10.0f;
    cases[10] = {"grain bias 1e10, connected colours", {}, &inputs, widest};
    cases[10].w.grainBias = 1e10f;
    cases[11] = {"grain bias 10 over vein spread -1e-6", {}, nullptr, widest};
    cases[11].w.grainBias = 10.0f, cases[11].w.veinSpread = -1e-6f;
    std::mt19937 rng(134);
    std::uniform_real_distribution<float> uv(-2.0f, 2.0f);
    std::vector<Vector> points;
    for (int n = 0; n < 3000; ++n) points.emplace_back(uv(rng), uv(rng), 0.25f * uv(rng));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WoodScene s(c.w, c.inputs);
        AColor lo, hi;
        s.range(lo, hi);
        expectColor(lo, c.range[0], 0.0f);
        expectColor(hi, c.range[1], 0.0f);
        const AColor* span = c.inputs ? inputSpan : defaultSpan;
        const auto channel = [](const AColor& colour, int k) { return k < 3 ? colour.color[k] : colour.alpha; };
        int outside = 0, unbounded = 0;
        for (const Vector& p : points) {
            const AColor colour = s.at(p.x, p.y, p.z);
            for (int k = 0; k < 4; ++k) {
                const float v = channel(colour, k);
                unbounded += !(v >= channel(lo, k) && v <= channel(hi, k));
                outside += !(v >= channel(span[0], k) && v <= channel(span[1], k));
            }
        }
        EXPECT_EQ(unbounded, 0);
        // Where the range widens, the shaded colours do leave the colours' span.
        if (c.range == widest) {
            EXPECT_GT(outside, 0);
        }
    }
}

// --- TexXSIFabric -------------------------------------------------------------------------------

const AColor uThread(0.0f, 0.0f, 0.1f, 1.0f), vThread(0.0f, 1.0f, 0.0f, 1.0f), gap(0.0f, 0.0f, 0.5f, 1.0f);

float n2(float a, float b) { return xsiValueNoise(a, b, 0.0f); }

enum Weave { Gap, EvenOnV, EvenOnU, OddOnU, OddOnV };

// The weave at (u, v) with every setting 0.5; Gap also for a point on a band's edge, where
// rounding decides (the caller skips those by the flag).
Weave fabricColor(float u, float v, AColor& colour, bool& onEdge) {
    const float x = 10.0f * u, y = 10.0f * v;
    float X = x + (2.0f * n2(y, x) - 1.0f) * 0.5f, Y = y + (2.0f * n2(x, y) - 1.0f) * 0.5f;
    X += float(std::sin(double(2.0f * 3.1415927f * y))) * 0.5f;
    Y += float(std::sin(double(2.0f * 3.1415927f * x))) * 0.5f;
    const float cu = std::floor(2.0f * X) / 2.0f, fu = (2.0f * X - std::floor(2.0f * X)) / 2.0f;
    const float cv = std::floor(2.0f * Y) / 2.0f, fv = (2.0f * Y - std::floor(2.0f * Y)) / 2.0f;
    const float uw = 0.25f, vw = 0.25f;
    const float vwp = vw * (1.0f - n2(0.1f * X - 13.0f, 1.03f * cv + 5.0f) * 0.5f);
    const float uwp = uw * (1.0f - n2(0.9f * cu + 21.0f, 0.1f * Y - 17.0f) * 0.5f);
    const float uwn = uw * (1.0f - n2(0.9f * (cu - 0.5f) + 21.0f, 0.1f * Y - 17.0f) * 0.5f);
    const float vwn = vw * (1.0f - n2(0.1f * X - 13.0f, 1.03f * (cv - 0.5f) + 5.0f) * 0.5f);
    onEdge = std::min({std::fabs(fu - uwp), std::fabs(fv - vwp), fu, fv, 0.5f - fu, 0.5f - fv}) < 1e-4f;
    if (fu >= uwp && fv >= vwp) {
        colour = gap;
        return Gap;
    }
    const long k = std::lround(2.0f * cu - 2.0f * cv);
    const bool even = k % 2 == 0;
    Weave weave;
    float du, dv;
    if (even && fv < vwp) weave = EvenOnV, du = X - cu - 0.5f * uwn, dv = Y - cv - 0.5f * vwp;
    else if (even) weave = EvenOnU, du = X - cu - 0.5f * uwp, dv = Y - 0.5f - cv - 0.5f * vwp;
    else if (fu < uwp) weave = OddOnU, du = X - cu - 0.5f * uwp, dv = Y - cv - 0.5f * vwn;
    else weave = OddOnV, du = X - 0.5f - cu - 0.5f * uwp, dv = Y - cv - 0.5f * vwp;
    const bool onV = weave == EvenOnV || weave == OddOnV;
    const float across = onV ? dv : du, along = onV ? du : dv, width = onV ? vwp : uwp;
    float s = (1.75f * std::fabs(across) / width) * (1.75f * std::fabs(across) / width);
    if (std::fabs(along) > 0.25f) s += 2.0f * (std::fabs(along) - 0.25f);
    const float a = std::min(1.0f, std::max(0.0f, s));
    const float nb = onV ? n2(0.11f * X + 11.0f, cv + 77.0f) : n2(cu + 17.0f, 0.1f * Y + 13.0f);
    const AColor thread = (onV ? vThread : uThread) * (1.0f - nb);
    colour = gap * a + thread * (1.0f - a);
    return weave;
}

TEST(TexXSIFabric, FourWeaveCasesFollowTheirFormulas) {
    ProceduralTestScene s("TexXSI", "TexXSIFabric");
    s.begin();
    int seen[5] = {0, 0, 0, 0, 0};
    std::mt19937 rng(1108);
    std::uniform_real_distribution<float> uv(-1.5f, 1.5f);
    for (int n = 0; n < 600; ++n) {
        const float u = uv(rng), v = uv(rng);
        AColor expected;
        bool onEdge = false;
        const Weave weave = fabricColor(u, v, expected, onEdge);
        if (onEdge) continue;
        ++seen[weave];
        expectColor(s.at(u, v), expected, 1e-5f);
    }
    for (int w = Gap; w <= OddOnV; ++w) EXPECT_GT(seen[w], 20) << w;
}

// --- Far from the origin ------------------------------------------------------------------------

// Points far out read the value noise past the 32-bit lattice range; the colours stay blends of
// the inputs' defaults.
TEST(XsiPatterns, FarPointsKeepTheirColoursInRange) {
    struct Case {
        const char* plugin;
        AColor lo, hi;
    };
    const Case cases[] = {{"TexXSIRock", AColor(0.0f, 0.0f, 0.0f, 1.0f), AColor(1.0f, 1.0f, 1.0f, 1.0f)},
                          {"TexXSIFabric", AColor(0.0f, 0.0f, 0.0f, 1.0f), AColor(0.0f, 1.0f, 0.5f, 1.0f)},
                          {"TexXSIWood", grainColor, filler}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        ProceduralTestScene s("TexXSI", c.plugin);
        s.begin();
        for (float far : {3e9f, 1e10f, 1e30f, -1e30f}) {
            SCOPED_TRACE(far);
            const AColor colour = s.at(far, far, far);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(colour.color[k], c.lo.color[k] - 1e-6f);
                EXPECT_LE(colour.color[k], c.hi.color[k] + 1e-6f);
            }
        }
    }
}

}  // namespace
