// "TexGradient" and "TexGradRamp": coordinates, key order and interpolation, fallbacks, noise
// (exactly zero at lattice points, against the formula on the shared tables elsewhere), ranges and
// bump, through the library's plug-ins fed by the fixture UVW generator.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/texture/MappedTexture.h"
#include "framework/texture/PerlinNoise.h"
#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/TexMaxExpect.h"

using namespace QUtils;

namespace {

// One noise value with default parameters, the reference for the formulas below. The tests add
// their octaves by hand instead of asking the noise class for them, so the summing in the plug-ins
// is checked independently. The tables are built once, on the first call.
float tableNoise(float x, float y, float z) {
    static const PerlinNoise tables;
    return float(tables.noise(NoiseParams(), x, y, z));
}

// Counts exact matches, so the expected text has to include the closing newline.
int countLog(TexMaxScene& scene, const std::string& text) {
    int n = 0;
    for (const auto& m : scene.host.getLog().getMessages())
        if (m.text == text) ++n;
    return n;
}

// The three colours differ from each other in every channel, alpha included, so a blend of the
// wrong pair or with swapped weights can't pass by chance.
const AColor A(1, 0.5f, 0.25f, 1), B(0.2f, 0.4f, 0.6f, 0.5f), C(0, 0.1f, 0.3f, 0.8f);

// The weight belongs to the first colour: mix(B, C, 0.8f) is mostly B.
AColor mix(const AColor& x, const AColor& y, float wx) { return x * wx + y * (1.0f - wx); }

float clamp01(float x) { return std::fmin(1.0f, std::fmax(0.0f, x)); }

// ---- TexGradient ---------------------------------------------------------------------------

Plugin* gradient(PatternScene& scene, bool connected) {
    Plugin* p = scene.mapped("TexGradient");
    if (connected) {
        scene.connect(p, "color1", scene.colorInput(A));
        scene.connect(p, "color2", scene.colorInput(B));
        scene.connect(p, "color3", scene.colorInput(C));
    }
    return p;
}

// color3 sits at t = 0, color2 at the middle and color1 at t = 1, and only the pair around t is
// blended. With the middle at 0.5, v = 0.25 lies halfway through the lower pair. The radial type
// takes twice the distance from (0.5, 0.5) as t: at (0.5, 0.7) it is 0.4, which is 0.8 of the way
// from C to B. At (0.9, 0.9) t is about 1.13 and the colour stays A.
TEST(TexGradient, ColoursAlongTheGradient) {
    PatternScene scene;
    Plugin* bare = gradient(scene, false);
    Plugin* abc = gradient(scene, true);
    Plugin* radial = gradient(scene, true);
    scene.setInt(radial, "type", 1);
    // With the middle at 0 the lower pair has no width. t = 0 then has to give B itself, and
    // everything above blends B towards A.
    Plugin* middle0 = gradient(scene, true);
    scene.setFloat(middle0, "middle", 0.0f);
    scene.begin();
    struct Case {
        Plugin* p;
        float u, v;
        AColor expected;
    } cases[] = {
        // nothing connected: black below and white above within the active pair, transparent
        // black exactly at the middle
        {bare, 0.5f, 0.25f, grey(0.5f)},
        {bare, 0.5f, 0.75f, grey(0.5f)},
        {bare, 0.5f, 0.5f, AColor(0, 0, 0, 0)},
        {bare, 0.5f, -0.5f, grey(0.0f)},
        {abc, 0.3f, 0.0f, C},
        {abc, 0.3f, 0.25f, mix(B, C, 0.5f)},
        {abc, 0.3f, 0.5f, B},
        {abc, 0.3f, 1.0f, A},
        {abc, 0.3f, -0.5f, C},  // no noise: t is not clamped, the lower end of the first pair
        {abc, 0.3f, 1.5f, A},
        {radial, 0.5f, 0.5f, C},
        {radial, 0.5f, 1.0f, A},
        {radial, 0.9f, 0.9f, A},
        {radial, 0.5f, 0.7f, mix(B, C, 0.8f)},  // t = 0.4
        {middle0, 0.3f, 0.0f, B},
        {middle0, 0.3f, 0.3f, mix(A, B, 0.3f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        expectColorNear(scene.colorAt(c.p, c.u, c.v), c.expected);
    }
    AColor lo, hi;
    colorOf(bare)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0, 0, 0, 1));
    EXPECT_EQ(hi, AColor(1, 1, 1, 1));
}

// With noise size 0 and phase 0 the noise is sampled at the lattice point (1, 1, 0), where it is 0;
// thresholds above 0.5 then turn it into the constant 2 low - 1.
TEST(TexGradient, NoiseOffsetsAreClampedAndThresholdsOrdered) {
    PatternScene scene;
    // The noise value 0 becomes (0 + 1) / 2 = 0.5 before it meets the thresholds. Below the low
    // one it is raised to it, so 0.6 gives 2 * 0.6 - 1 = 0.2, multiplied by the amount. The type
    // can't matter to the result, because every octave is sampled at a lattice point; the calls
    // below vary it for that reason.
    auto noisy = [&](float amount, float low, float high, int type) {
        Plugin* p = gradient(scene, true);
        scene.setFloat(p, "noise_amount", amount);
        scene.setFloat(p, "noise_size", 0.0f);
        scene.setFloat(p, "noise_low", low);
        scene.setFloat(p, "noise_high", high);
        scene.setInt(p, "noise_type", type);
        return p;
    };
    Plugin* up = noisy(1.0f, 0.6f, 0.8f, 0);        // +0.2
    // Must behave like the case above: the lower of the two thresholds counts as the low one,
    // whichever parameter holds it.
    Plugin* swapped = noisy(1.0f, 0.8f, 0.6f, 1);   // the same thresholds, fractal
    Plugin* down = noisy(-3.0f, 0.6f, 0.8f, 2);     // -0.6, turbulence
    // 0.5 is halfway from 0.3 to 0.7, which maps back to 2 * 0.5 - 1 = 0, so t stays equal to v.
    Plugin* zero = noisy(1.0f, 0.3f, 0.7f, 0);      // 0.5 lies between: 0
    scene.begin();
    expectColorNear(scene.colorAt(up, 0.3f, 0.05f), mix(B, C, 0.5f));   // t = 0.25
    expectColorNear(scene.colorAt(up, 0.3f, 0.9f), A);                  // 1.1 clamped to 1
    expectColorNear(scene.colorAt(swapped, 0.3f, 0.9f), A);
    expectColorNear(scene.colorAt(swapped, 0.3f, 0.05f), mix(B, C, 0.5f));
    expectColorNear(scene.colorAt(down, 0.3f, 0.4f), C);                // -0.2 clamped to 0
    expectColorNear(scene.colorAt(zero, 0.3f, 0.25f), mix(B, C, 0.5f));
}

// The gradient's noise against its formula on the shared tables: with white, grey and black at
// 1, 0.5 and 0 the colour is grey(t).
TEST(TexGradient, FractalNoiseWithSmoothedThresholds) {
    PatternScene scene;
    Plugin* p = scene.mapped("TexGradient");
    scene.connect(p, "color1", scene.colorInput(grey(1)));
    scene.connect(p, "color2", scene.colorInput(grey(0.5f)));
    scene.connect(p, "color3", scene.colorInput(grey(0)));
    scene.setFloat(p, "noise_amount", 0.3f);
    scene.setFloat(p, "noise_size", 8.0f);
    scene.setInt(p, "noise_type", 1);
    scene.setFloat(p, "noise_iterations", 2.5f);
    scene.setFloat(p, "noise_phase", 0.37f);
    scene.setFloat(p, "noise_low", 0.35f);
    scene.setFloat(p, "noise_high", 0.65f);
    scene.setFloat(p, "noise_smooth", 0.5f);
    scene.begin();
    // h is half the width of the smoothing band around each threshold: 0.5 * (0.65 - 0.35) / 2 =
    // 0.075. F is the noise frequency, 20 / noise_size = 20 / 8. It equals the iteration count
    // here only by coincidence, so changing one must not change the other.
    const float lo = 0.35f, hi = 0.65f, h = 0.075f, F = 2.5f;
    for (int k = 0; k < 40; ++k) {
        // Moves both coordinates by steps that don't fit the lattice, so the samples fall inside
        // cells, where the noise is generally not 0.
        const float u = 0.023f * k, v = 0.9f - 0.021f * k;
        // The offset of 1 is part of the gradient's formula. It is also why a noise size of 0
        // samples (1, 1, 0) in the test before.
        const float x0 = u * F + 1.0f, y0 = v * F + 1.0f;
        // 2.5 iterations are two full octaves and half of a third. Each octave doubles all three
        // coordinates, the phase included (0.37, 0.74, 1.48), and halves the weight.
        float r = tableNoise(x0, y0, 0.37f) + tableNoise(2 * x0, 2 * y0, 0.74f) / 2 +
                  0.5f * tableNoise(4 * x0, 4 * y0, 1.48f) / 4;
        const float x = (r + 1) * 0.5f;
        // w is the position between the thresholds, with the corners at both ends rounded by a
        // smoothstep. The pieces meet: at x = lo + h, a is 1 and w = 0.075 / 0.3 = 0.25, the value
        // of the straight line there. At x = hi + h, s is 1 and w is 1. In the lower half of the
        // first band x - lo is negative, so w dips slightly below 0 before it rises.
        float w;
        if (x < lo - h) w = 0;
        else if (x > hi + h) w = 1;
        else if (x < lo + h) { const float a = (x - (lo - h)) / (2 * h); w = (x - lo) * a * a * (3 - 2 * a) / (hi - lo); }
        else if (x < hi - h) w = (x - lo) / (hi - lo);
        else { const float a = (x - (hi - h)) / (2 * h), s = a * a * (3 - 2 * a); w = (x - lo) * (1 - s) / (hi - lo) + s; }
        // Blends the thresholds by w and maps the result back to the signed scale, so w = 0 gives
        // 2 * 0.35 - 1 = -0.3.
        r = 2 * (lo * (1 - w) + hi * w) - 1;
        const float t = std::fmin(1.0f, std::fmax(0.0f, v + 0.3f * r));
        SCOPED_TRACE(k);
        EXPECT_NEAR(scene.colorAt(p, u, v).color.r, t, 2e-5f);
    }
}

TEST(TexGradient, BumpFollowsTheSlopeAndTheColourTextures) {
    PatternScene scene;
    // The colours are 1, 0.5 and 0 in grey, so the colour equals t, while each texture has a bump
    // of its own to show which ones take part. At v = 0.25 only color2 and color3 are active, and
    // color1's (0, 0, 5) must not appear in the result.
    auto ramp = [&](bool hasTextures) {
        Plugin* p = scene.mapped("TexGradient");
        scene.connect(p, "color1", scene.colorInput(grey(1), grey(1), grey(1), Vector(0, 0, 5)));
        scene.connect(p, "color2", scene.colorInput(grey(0.5f), grey(0.5f), grey(0.5f), Vector(0, 0, 2)));
        scene.connect(p, "color3", scene.colorInput(grey(0), grey(0), grey(0), Vector(1, 0, 0)));
        scene.setInt(p, "has_textures", hasTextures);
        return p;
    };
    // Without has_textures the bumps of the connected colours are ignored and only the slope of
    // the gradient counts, even though textures are connected.
    Plugin* plain = ramp(false);
    Plugin* textured = ramp(true);
    // The flag is set but nothing is connected: there is neither an intensity step nor a bump to
    // blend, so the result is zero.
    Plugin* bare = scene.mapped("TexGradient");
    scene.setInt(bare, "has_textures", 1);
    Plugin* atEnd = scene.mapped("TexGradient");  // middle 1 at t = 1: the pair has no width
    scene.setFloat(atEnd, "middle", 1.0f);
    scene.setInt(atEnd, "has_textures", 1);
    scene.connect(atEnd, "color1", scene.colorInput(grey(0.5f), grey(0.5f), grey(0.5f), Vector(9, 9, 9)));
    scene.connect(atEnd, "color2", scene.colorInput(grey(0.5f), grey(0.5f), grey(0.5f), Vector(3, 2, 1)));
    scene.begin();
    // colour grey(v): the framework's gradient is (0, -0.01, 0) per unit of v, times 100
    expectVectorNear(colorOf(plain)->getTexBumpVector(scene.at(0.3f, 0.25f, 0.01f, 0.01f)), Vector(0, -1, 0), 1e-4f);
    // slope times the intensity step 0.5 of (color3, color2), plus their bumps blended at f 0.5
    expectVectorNear(colorOf(textured)->getTexBumpVector(scene.at(0.3f, 0.25f, 0.01f, 0.01f)),
                     Vector(0.5f, -0.5f, 1.0f), 1e-4f);
    expectVectorNear(colorOf(bare)->getTexBumpVector(scene.at(0.3f, 0.25f, 0.01f, 0.01f)), Vector());
    // At a pair without width the position inside it would be 0 / 0. The answer is the bump of
    // color2 alone, with nothing of color1's (9, 9, 9).
    expectVectorNear(colorOf(atEnd)->getTexBumpVector(scene.at(0.3f, 1.0f, 0.01f, 0.01f)), Vector(3, 2, 1));
}

// Without the limit one lookup would loop a billion times, and the doubled coordinates would
// overflow to infinity long before the end. The limit has to be reported once, in exactly this
// text.
TEST(TexGradient, HugeIterationCountsAreLimited) {
    PatternScene scene;
    Plugin* p = gradient(scene, false);
    scene.setFloat(p, "noise_amount", 1.0f);
    scene.setInt(p, "noise_type", 2);
    scene.setFloat(p, "noise_iterations", 1e9f);
    scene.begin();
    EXPECT_TRUE(std::isfinite(scene.colorAt(p, 0.3f, 0.4f).color.r));
    EXPECT_EQ(countLog(scene, "[TexGradient] 1e+09 iterations limited to 64.\n"), 1);
}

// ---- TexGradRamp ---------------------------------------------------------------------------

ParamItem colorList(const std::vector<ParamItem>& items) { return ParamItem::list(items); }
ParamItem c(const AColor& x) { return ParamItem::fromAColor(x); }

// The lists run in parallel, one entry per key, and the keys may come in any order. Some callers
// pass a single interpolation code for several keys. The default type 4 uses u as t, so tests can
// place a lookup directly by its u.
Plugin* ramp(PatternScene& scene, const std::vector<float>& positions, const std::vector<ParamItem>& colors,
             const std::vector<int>& interpolation, int type = 4) {
    Plugin* p = scene.mapped("TexGradRamp");
    scene.set(p, "positions", ParamItem::floatList(positions));
    scene.set(p, "colors", colorList(colors));
    scene.set(p, "interpolation", ParamItem::intList(interpolation));
    scene.setInt(p, "gradient_type", type);
    return p;
}

// With linear interpolation the resulting grey is t itself, so the tests of shapes and noise can
// read the coordinate from the colour.
Plugin* blackWhite(PatternScene& scene, const std::vector<int>& interpolation, int type = 4) {
    return ramp(scene, {0, 1}, {c(grey(0)), c(grey(1))}, interpolation, type);
}

const AColor red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);

// A colour and an interpolation code have to move with their position when the keys are sorted.
// After sorting the order is green, blue, red, and each segment uses the code of its lower key:
// expUp from green to blue, expDown from blue to red.
TEST(TexGradRamp, KeysAreSortedWithTheirColoursAndInterpolations) {
    PatternScene scene;
    Plugin* greenTexture = scene.colorInput(green);
    // 0.8 red (linear), 0.2 green from a texture (expUp), 0.5 blue (expDown)
    Plugin* p = ramp(scene, {0.8f, 0.2f, 0.5f}, {c(red), ParamItem::fromPlugin(greenTexture), c(blue)}, {1, 2, 3});
    // nearly equal positions: a later key displaces an earlier one only when lower by more than
    // 1e-6, so 0.5 stays before 0.4999995 and the last key is green
    Plugin* near = ramp(scene, {0.4999995f, 0.5f, 0.0f}, {c(green), c(red), c(blue)}, {1});
    // The gap of 0.001 is well above the tolerance, so these two are swapped. At 0.4995 the lookup
    // is halfway between green at 0.499 and red at 0.5; the wider tolerance allows for rounding in
    // so narrow a segment.
    Plugin* lower = ramp(scene, {0.5f, 0.499f, 0.0f}, {c(red), c(green), c(blue)}, {1});
    scene.begin();
    expectColorNear(scene.colorAt(p, 0.1f, 0), green);
    expectColorNear(scene.colorAt(p, 0.35f, 0), green * 0.75f + blue * 0.25f);  // expUp at f 0.5
    expectColorNear(scene.colorAt(p, 0.65f, 0), blue * 0.25f + red * 0.75f);    // expDown at f 0.5
    expectColorNear(scene.colorAt(p, 0.9f, 0), red);
    // Only the lookups at 0.1 and 0.35 use the green key. The other two lie beyond it and must not
    // evaluate its texture.
    EXPECT_EQ(probeOf(greenTexture)->rawEvaluations(), 2);
    expectColorNear(scene.colorAt(near, 0.25f, 0), blue * 0.5f + red * 0.5f);
    expectColorNear(scene.colorAt(near, 0.6f, 0), green);
    expectColorNear(scene.colorAt(lower, 0.4995f, 0), green * 0.5f + red * 0.5f, 1e-3f);
    expectColorNear(scene.colorAt(lower, 0.6f, 0), red);
}

// The smooth code is the cubic f * f * (3 - 2 * f): at 0.25 it gives 0.0625 * 2.5 = 0.15625.
// Outside the keys the linear code holds the end colours, while code 0 wraps t back into the tile.
// A code above 6 and an empty colour list both give transparent black.
TEST(TexGradRamp, LookupInterpolationAndWrap) {
    PatternScene scene;
    Plugin* linear = blackWhite(scene, {1});
    Plugin* none = blackWhite(scene, {0, 1});
    Plugin* smooth = blackWhite(scene, {4});
    Plugin* expUp = blackWhite(scene, {2});
    Plugin* expDown = blackWhite(scene, {3});
    Plugin* bump = blackWhite(scene, {5});
    Plugin* spike = blackWhite(scene, {6});
    Plugin* unknown = blackWhite(scene, {7});
    Plugin* empty = ramp(scene, {0.5f}, {}, {1});
    // The shorter list sets the number of keys. Green has no position, so red covers the whole
    // range.
    Plugin* fewerPositions = ramp(scene, {0.5f}, {c(red), c(green)}, {1});
    scene.begin();
    struct Case {
        Plugin* p;
        float u;
        AColor expected;
    } cases[] = {
        {linear, 0.25f, grey(0.25f)}, {linear, -0.5f, grey(0)}, {linear, 1.5f, grey(1)},
        {none, 0.25f, grey(0)},       {none, 1.5f, grey(0)},  // wraps to 0.5: the last code is 0
        {none, 1.0f, grey(0)},        // (0, 1] is the first key's
        {smooth, 0.5f, grey(0.5f)},   {smooth, 0.25f, grey(0.15625f)},
        {expUp, 0.5f, grey(0.25f)},   {expDown, 0.5f, grey(0.75f)},
        {bump, 0.25f, grey(0.25f)},   {spike, 0.25f, grey(0.25f)},
        {unknown, 0.25f, AColor(0, 0, 0, 0)},
        {empty, 0.25f, AColor(0, 0, 0, 0)},
        {fewerPositions, 0.9f, red},  // one key
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.u);
        expectColorNear(scene.colorAt(k.p, k.u, 0.4f), k.expected);
    }
}

// Black at 0, white at 1, linear: the colour is grey(t) of each shape at (0.3, 0.8).
TEST(TexGradRamp, GradientShapes) {
    PatternScene scene;
    std::vector<Plugin*> plugins;
    for (int type = 0; type <= 12; ++type) plugins.push_back(blackWhite(scene, {1}, type));
    // Type 5 takes t from the map's intensity, (0.2 + 0.4 + 0.6) / 3 = 0.4. The separate plug-in
    // below has no map and gives transparent black.
    scene.connect(plugins[5], "texture_map", scene.colorInput({0.2f, 0.4f, 0.6f, 1}));
    Plugin* mappedWithoutMap = blackWhite(scene, {1}, 5);
    scene.begin();
    // One entry per type, where -1 marks the types that give transparent black. Several can be
    // checked by hand at (0.3, 0.8): type 4 is u, type 7 is 0.3 / 0.8 = 0.375, type 8 is twice the
    // distance from the centre, 2 * sqrt(0.04 + 0.09) = 0.7211, and type 10 is atan(0.375) as a
    // share of a right angle, 0.2284.
    const float expected[] = {0.09f,       0.6f,       0.70710677f, -1, 0.3f,       0.4f, 0.8f,
                              0.375f,      0.72111028f, 0.09358353f, 0.2284005f, 0.6f, -1};
    for (int type = 0; type <= 12; ++type) {
        SCOPED_TRACE(type);
        QuilContext& rc = scene.at(0.3f, 0.8f);
        // The normal and the reversed ray have a cosine of 0.8, the value expected of type 6. Both
        // are set in each pass, after scene.at() has returned the context.
        rc.bumpedNormal = Vector(0, 0, 1);
        rc.rayDir = Vector(0, -0.6f, -0.8f);
        const AColor want = expected[type] < 0 ? AColor(0, 0, 0, 0) : grey(expected[type]);
        expectColorNear(colorOf(plugins[size_t(type)])->getTexColor(rc), want);
    }
    expectColorNear(scene.colorAt(mappedWithoutMap, 0.3f, 0.8f), AColor(0, 0, 0, 0));
}

TEST(TexGradRamp, SingleKeysCornersAndSharedPositions) {
    PatternScene scene;
    std::vector<Plugin*> single;
    // A single key has no segment to interpolate in, so its colour must come back at every t,
    // before and after 0.3. The exceptions are types 3 and 12 and the mapped type, which has no
    // map here.
    for (int type = 0; type <= 12; ++type) single.push_back(ramp(scene, {0.3f}, {c(red)}, {1}, type));
    Plugin* radialLinear = blackWhite(scene, {1}, 8);
    Plugin* radialNone = blackWhite(scene, {0}, 8);
    Plugin* diagonalNone = blackWhite(scene, {0}, 2);
    // The two keys at 0.5 enclose a segment of zero width. Red is listed before green and must
    // stay first, so sorting has to keep the order of equal positions.
    const std::vector<float> shared = {0, 0.5f, 0.5f, 1};
    const std::vector<ParamItem> sharedColors = {c(grey(0)), c(red), c(green), c(grey(1))};
    Plugin* pong = ramp(scene, shared, sharedColors, {1}, 7);
    Plugin* sweep = ramp(scene, shared, sharedColors, {1}, 10);
    scene.begin();
    for (int type = 0; type <= 12; ++type) {
        SCOPED_TRACE(type);
        const bool colourless = type == 3 || type == 5 || type == 12;
        expectColorNear(scene.colorAt(single[size_t(type)], 0.7f, 0.2f), colourless ? AColor(0, 0, 0, 0) : red);
    }
    // The corner is further from the centre than an edge, so t is 2 * 0.7071 = 1.414. The linear
    // ramp holds its last key, white. With code 0 the result is black, as t wraps to 0.414.
    expectColorNear(scene.colorAt(radialLinear, 0, 0), grey(1));
    expectColorNear(scene.colorAt(radialNone, 0, 0), grey(0));
    expectColorNear(scene.colorAt(diagonalNone, 0, 1), grey(0));
    // both pick the pair of keys at 0.5: the first key's colour, not a division by zero
    expectColorNear(scene.colorAt(pong, 0.8f, 0.6f), red);
    expectColorNear(scene.colorAt(sweep, 0.8f, 0.6f), red);
}

// A UVW generator in the colour list answers the colour texture's ID, but it is no texture: its
// key takes the plain colour of a non-colour item, black.
TEST(TexGradRamp, GeneratorKeysAreNoTextures) {
    PatternScene scene;
    Plugin* generatorKey = ramp(scene, {0, 1}, {ParamItem::fromPlugin(scene.create("UVWGenFixture")), c(grey(1))}, {1});
    Plugin* plain = blackWhite(scene, {1});
    scene.begin();
    // The comparison ramp has plain black as its first key, so equal colours at all three points
    // show that the generator contributes nothing of its own.
    for (float u : {0.1f, 0.5f, 0.9f}) expectColorNear(scene.colorAt(generatorKey, u, 0.5f), scene.colorAt(plain, u, 0.5f));
}

// At a tile corner (u = v = 0) pong and sweep divide 0 by 0: the colour there is the limit from
// the edge it meets, not a NaN.
TEST(TexGradRamp, PongAndSweepAtTheTileCorner) {
    // The two shapes meet the corner along different edges: pong is compared with a point slightly
    // along u, sweep with one slightly along v.
    PatternScene scene;
    Plugin* pong = blackWhite(scene, {1}, 7);
    Plugin* sweep = blackWhite(scene, {1}, 10);
    scene.begin();
    expectColorNear(scene.colorAt(pong, 0, 0), scene.colorAt(pong, 1e-4f, 0));
    expectColorNear(scene.colorAt(sweep, 0, 0), scene.colorAt(sweep, 0, 1e-4f));
    for (Plugin* p : {pong, sweep}) EXPECT_TRUE(std::isfinite(scene.colorAt(p, 0, 0).color.r));
}

TEST(TexGradRamp, DistortionNoise) {
    PatternScene scene;
    // Both thresholds at 0 leave the noise unchanged, as the formulas below have no threshold
    // step. The spellings of the two threshold parameters are the plug-in's own and must match
    // exactly.
    auto noisy = [&](float size, int type, float levels, float low, float high) {
        Plugin* p = blackWhite(scene, {1});
        scene.setFloat(p, "noise_amount", 0.2f);
        scene.setFloat(p, "noise_size", size);
        scene.setFloat(p, "noise_phase", 0.5f);
        scene.setInt(p, "noise_type", type);
        scene.setFloat(p, "noise_levels", levels);
        scene.setFloat(p, "noise_treshold_low", low);
        scene.setFloat(p, "noise_treshold_high", high);
        return p;
    };
    // Size 0 samples (0, 0, phase) for every u and v. There is no offset of 1 here, unlike in
    // TexGradient, so the whole ramp is shifted by one constant.
    Plugin* constant = noisy(0, 0, 4, 0, 0);
    Plugin* fractal = noisy(4, 1, 2.5f, 0, 0);
    Plugin* single = noisy(4, 1, 1, 0, 0);
    Plugin* ordered = noisy(4, 0, 4, 0.4f, 0.6f);
    Plugin* swapped = noisy(4, 0, 4, 0.6f, 0.4f);
    Plugin* huge = noisy(4, 2, 1e9f, 0, 0);
    scene.begin();
    const float n0 = tableNoise(0, 0, 0.5f);
    // The phase of 0.5 lies between lattice planes, so this value isn't forced to 0. If it were 0,
    // the constant case would pass without showing any distortion.
    ASSERT_NE(n0, 0.0f);
    for (int k = 0; k < 20; ++k) {
        const float u = 0.1f + 0.04f * k, v = 0.9f - 0.03f * k;
        SCOPED_TRACE(k);
        expectColorNear(scene.colorAt(constant, u, v), grey(clamp01(u + 0.2f * n0)));
        // The frequency is 20 / noise_size = 20 / 4 = 5.
        const float x = u * 5, y = v * 5;
        const float n1 = tableNoise(x, y, 0.5f), n2 = tableNoise(2 * x, 2 * y, 1), n4 = tableNoise(4 * x, 4 * y, 2);
        // 2.5 levels again mean two full octaves and half of a third, with the phase doubling to 1
        // and 2. The sum is limited to 0 to 1 before the lookup.
        expectColorNear(scene.colorAt(fractal, u, v), grey(clamp01(u + 0.2f * (n1 + n2 / 2 + 0.5f * n4 / 4))));
        expectColorNear(scene.colorAt(single, u, v), grey(clamp01(u + 0.2f * n1)));
        // Exact equality is intended: with the thresholds put in order first, both plug-ins do the
        // same arithmetic.
        EXPECT_EQ(scene.colorAt(ordered, u, v), scene.colorAt(swapped, u, v));
        EXPECT_TRUE(std::isfinite(scene.colorAt(huge, u, v).color.r));
    }
    // Twenty evaluations of the plug-in must still leave a single message.
    EXPECT_EQ(countLog(scene, "[TexGradRamp] 1e+09 iterations limited to 64.\n"), 1);
}

TEST(TexGradRamp, RangeFromTexturedKeysOnly) {
    PatternScene scene;
    Plugin* constant = blackWhite(scene, {1});
    Plugin* none = ramp(scene, {}, {}, {1});
    // The plain key grey(5) must not enter the range: red ends at 1, the larger of the two
    // textures' 0.4 and 1. The low end is found in the same way, green being the smaller of 0.2
    // and 0.6.
    Plugin* textured = ramp(scene, {0, 0.5f, 1},
                            {ParamItem::fromPlugin(scene.colorInput(grey(0), {0.1f, 0.2f, 0.3f, 0.9f}, {0.4f, 0.5f, 0.9f, 1})),
                             c(grey(5)),
                             ParamItem::fromPlugin(scene.colorInput(grey(0), {0, 0.6f, 0, 0.5f}, {1, 0.7f, 0.2f, 0.6f}))},
                            {1});
    scene.begin();
    AColor lo, hi;
    // With no textured key the minimum and maximum are never updated, so the inverted starting
    // values come back: low above high, an empty range. Plain colours and an empty list end the
    // same way.
    for (Plugin* p : {constant, none}) {
        // the texture's own range, before the common adjustments reorder the alpha bounds
        static_cast<MappedTexture*>(static_cast<QuilTexture*>(colorOf(p)))->getColorBounds(lo, hi);
        EXPECT_EQ(lo, AColor(1e18f, 1e18f, 1e18f, 1e18f));
        EXPECT_EQ(hi, AColor(-1e18f, -1e18f, -1e18f, -1e18f));
    }
    colorOf(textured)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0, 0.2f, 0, 0.5f));
    EXPECT_EQ(hi, AColor(1, 0.7f, 0.9f, 1));
}

}  // namespace
