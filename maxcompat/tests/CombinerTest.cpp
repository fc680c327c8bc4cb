// The combiners: CPU blends, ranges and bumps, and the OpenCL and material-description texts
// (fixed instance IDs; the same under a comma-decimal locale; the OpenCL compiles).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/tests/CommaLocale.h"
#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;

namespace {

const float inf = std::numeric_limits<float>::infinity();

// The blend is colour (1 - m a) + texture m, with the texture not multiplied by its alpha. In the
// first case red is 1 (1 - 0.5) + 0.2 = 0.7, which inverts to 0.3. In the last case red is 1 + 3 x
// 0.5 = 2.5, whose inverse -1.5 is raised to 0. The bump is scaled by m and changes sign with the
// inversion. The result's alpha is 1 in each case, inverted or not.
TEST(TexCombineColor, BlendInvertAndBump) {
    TexMaxScene scene;
    struct Case {
        AColor texture;
        float multiplier;
        int invert;
        AColor expected;
        Vector bump;
    } cases[] = {
        {{0.2f, 0.4f, 0.6f, 0.5f}, 1.0f, 0, {0.7f, 0.4f, 0.6f, 1}, {1, 2, 3}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, 1.0f, 1, {0.3f, 0.6f, 0.4f, 1}, {-1, -2, -3}},
        {{0.2f, 0.4f, 0.6f, 2.0f}, 1.0f, 0, {0.2f, 0.4f, 0.6f, 1}, {1, 2, 3}},  // alpha 2 blends as 1
        {{0.2f, 0.4f, 0.6f, 1.0f}, 1.0f, 0, {0.2f, 0.4f, 0.6f, 1}, {1, 2, 3}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, 0.0f, 1, {1.0f, 0.0f, 0.0f, 1}, {0, 0, 0}},  // m = 0: colour, not inverted
        {{3.0f, 0.4f, 0.6f, 0.0f}, 0.5f, 1, {0.0f, 0.8f, 0.7f, 1}, {-0.5f, -1, -1.5f}},  // inverted, at least 0
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexCombineColor");
        scene.setColor(p, "color", {1, 0, 0});
        scene.connect(p, "texture", scene.colorInput(c.texture, {}, {}, {1, 2, 3}));
        scene.setFloat(p, "texture_multiplier", c.multiplier);
        scene.setInt(p, "result_invert", c.invert);
        plugins.push_back(p);
    }
    // Without a texture the inversion has no effect: the plain colour comes back, and both ends of
    // the range equal it.
    Plugin* bare = scene.create("TexCombineColor");
    scene.setColor(bare, "color", {0.1f, 0.2f, 0.3f});
    scene.setInt(bare, "result_invert", 1);
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
        expectVectorNear(colorOf(plugins[i])->getTexBumpVector(scene.context()), cases[i].bump);
    }
    EXPECT_EQ(colorOf(bare)->getTexColor(scene.context()), AColor(0.1f, 0.2f, 0.3f, 1));
    AColor lo, hi;
    colorOf(bare)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(hi, AColor(0.1f, 0.2f, 0.3f, 1));
}

// The upper corner takes alpha 1, not the low alpha: with alphas 0 to 1 the upper end is
// f(hi, 1) = 1, where f(hi, 0) would give 1.5.
TEST(TexCombineColor, RangeFromTheCorners) {
    TexMaxScene scene;
    struct Case {
        // With colour 0.5 and m = 1, the upper end is 0.5 (1 - 1) + 1 = 1. Inverted, that corner
        // becomes the lower end 0, and 0.5 is the inverse of the blend at texture 0 and alpha 0.
        // The corners are exact in binary, so the checks below need no tolerance.
        int invert;
        float lower, upper;
    } cases[] = {{0, 0.0f, 1.0f}, {1, 0.0f, 0.5f}};
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexCombineColor");
        scene.setColor(p, "color", {0.5f, 0.5f, 0.5f});
        scene.connect(p, "texture", scene.colorInput({}, {0, 0, 0, 0}, {1, 1, 1, 1}));
        scene.setFloat(p, "texture_multiplier", 1.0f);
        scene.setInt(p, "result_invert", c.invert);
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        AColor lo, hi;
        colorOf(plugins[i])->getTexColorBounds(lo, hi);
        EXPECT_EQ(lo, AColor(cases[i].lower, cases[i].lower, cases[i].lower, 1)) << i;
        EXPECT_EQ(hi, AColor(cases[i].upper, cases[i].upper, cases[i].upper, 1)) << i;
    }
}

// The blend is value (1 - m) + intensity m, and alpha does not enter it. With value 0.2 and m =
// 0.5, intensity 3 gives 0.1 + 1.5 = 1.6, or 0.1 + 0.5 = 0.6 once clamped to 1. The lower limit of
// 0 holds even with the clamp off, as the first case shows.
TEST(TexCombineFloat, IntensityBlendClampsAndRange) {
    TexMaxScene scene;
    struct Case {
        float intensity;
        int clamp;
        float expected;
    } cases[] = {
        {-0.5f, 0, 0.1f},  // below 0 counts as 0
        {3.0f, 0, 1.6f},
        {3.0f, 1, 0.6f},
        {0.4f, 1, 0.3f},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexCombineFloat");
        scene.setFloat(p, "value", 0.2f);
        scene.setFloat(p, "texture_multiplier", 0.5f);
        scene.setInt(p, "texture_clamp", c.clamp);
        const float i = c.intensity;
        // The alphas of the bounds are there to be ignored: the high alpha 9 exceeds the largest
        // colour component 3, and taking it would raise the upper end to 4.6.
        scene.connect(p, "texture", scene.colorInput({i, i, i, 1}, {-1, 0, 5, 0}, {0, 3, 0, 9}, {2, 4, 6}));
        plugins.push_back(p);
    }
    Plugin* bare = scene.create("TexCombineFloat");
    scene.setFloat(bare, "value", 0.75f);
    // A negative multiplier reverses the range. Intensity 0 gives 0.2 x 2 = 0.4 and intensity 3
    // gives 0.4 - 3 = -2.6, so the ends must be sorted after the blend, not before it.
    Plugin* negative = scene.create("TexCombineFloat");
    scene.setFloat(negative, "value", 0.2f);
    scene.setFloat(negative, "texture_multiplier", -1.0f);
    scene.connect(negative, "texture", scene.colorInput({}, {-1, 0, 5, 0}, {0, 3, 0, 9}));
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i)
        EXPECT_NEAR(floatOf(plugins[i])->getTexFloat(scene.context()), cases[i].expected, 1e-6f) << i;
    // The bump is scaled by the multiplier alone. This plug-in's intensity is raised to 0, yet the
    // texture's (2, 4, 6) still comes back halved.
    expectVectorNear(floatOf(plugins[0])->getTexBumpVector(scene.context()), Vector(1, 2, 3));

    struct Range {
        Plugin* plugin;
        float lo, hi;
    } ranges[] = {
        {bare, 0.75f, 0.75f},
        {plugins[0], 0.1f, 1.6f},  // lows' smallest -1 counts as 0, highs' largest is 3
        {plugins[2], 0.1f, 0.6f},  // clamped to 1
        {negative, -2.6f, 0.4f},   // ordered after the blend
    };
    for (const Range& r : ranges) {
        float lo = 0, hi = 0;
        floatOf(r.plugin)->getTexFloatBounds(lo, hi);
        EXPECT_NEAR(lo, r.lo, 1e-6f);
        EXPECT_NEAR(hi, r.hi, 1e-6f);
    }
    EXPECT_EQ(floatOf(bare)->getTexFloat(scene.context()), 0.75f);
}

// Here the texture is multiplied by its alpha, and the whole sum by k. With alpha 2 the colour's
// weight is -1, so red is (0.2 x -1 + 0.5 x 2) 2 = 1.6. Limiting alpha to 1 would give 1 instead.
TEST(TexCombineColorLightMtl, TextureOverColourByItsAlphaScaled) {
    TexMaxScene scene;
    struct Case {
        AColor texture;
        AColor expected;
    } cases[] = {
        {{1, 1, 1, 0}, {0.4f, 0.8f, 1.2f, 1}},      // colour times k
        {{0.5f, 0.5f, 0.5f, 2}, {1.6f, 1.2f, 0.8f, 1}},  // alpha unclamped
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexCombineColorLightMtl");
        scene.setColor(p, "color", {0.2f, 0.4f, 0.6f});
        scene.setFloat(p, "result_multiplier", 2.0f);
        scene.connect(p, "texture", scene.colorInput(c.texture, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 0}));
        plugins.push_back(p);
    }
    Plugin* bare = scene.create("TexCombineColorLightMtl");
    scene.setColor(bare, "color", {0.2f, 0.4f, 0.6f});
    // A multiplier of 0 would turn the result black if it were applied, so getting the colour back
    // shows that k is left out when there is no texture.
    scene.setFloat(bare, "result_multiplier", 0.0f);
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i)
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
    EXPECT_EQ(colorOf(bare)->getTexColor(scene.context()), AColor(0.2f, 0.4f, 0.6f, 1)) << "k not applied";
    // This texture has alpha 0, so it adds nothing to the colour, but its bump is still scaled by
    // k and not by alpha.
    EXPECT_EQ(colorOf(plugins[0])->getTexBumpVector(scene.context()), Vector(2, 2, 0));
    EXPECT_EQ(colorOf(bare)->getTexBumpVector(scene.context()), Vector());
    // f(c, a) = (colour (1 - a) + c a) k over alphas 0 to 1: corners 0.4 / 0 (low) and 2 / 2 (high).
    AColor lo, hi;
    colorOf(plugins[0])->getTexColorBounds(lo, hi);
    expectColorNear(lo, AColor(0, 0, 0, 1));
    expectColorNear(hi, AColor(2, 2, 2, 1));
}

// Finite values whose blend passes the float range: the channel saturates at the largest float
// with its sign; the channels that stay in range keep their values.
TEST(TexCombineColorLightMtl, BlendsPastTheFloatRangeSaturate) {
    // The cases overflow at different steps. In the first two the texture times its alpha is
    // already 1e60, past the float range, before k is applied. In the third the colour is in range
    // until it is multiplied by k. Both signs are tried, and the other channels show that
    // saturation works per channel.
    TexMaxScene scene;
    const float largest = std::numeric_limits<float>::max();
    struct Case {
        Color color;
        AColor texture;
        float k;
        Color expected;
    } cases[] = {
        // r: 1e30 x 1e30; g, b: (0.4 (1 - 1e30) + 3e30) 2 and (0.6 (1 - 1e30) + 3e30) 2
        {{0.2f, 0.4f, 0.6f}, {1e30f, 3, 3, 1e30f}, 2.0f, {largest, 5.2e30f, 4.8e30f}},
        {{0.2f, 0.4f, 0.6f}, {-1e30f, 3, 3, 1e30f}, 2.0f, {-largest, 5.2e30f, 4.8e30f}},
        // alpha 0: the colour alone, times k
        {{1e30f, -1e30f, 0.5f}, {1, 1, 1, 0}, 1e30f, {largest, -largest, 5e29f}},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexCombineColorLightMtl");
        scene.setColor(p, "color", c.color);
        scene.setFloat(p, "result_multiplier", c.k);
        scene.connect(p, "texture", scene.colorInput(c.texture));
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        // Only the three colour channels are compared; the result's alpha is left out.
        const Color got = colorOf(plugins[i])->getTexColor(scene.context()).color;
        const Color& want = cases[i].expected;
        // Within 4 ulps, the largest float and infinity are equal: ask for finite channels first.
        EXPECT_TRUE(std::isfinite(got.r) && std::isfinite(got.g) && std::isfinite(got.b)) << i;
        EXPECT_FLOAT_EQ(got.r, want.r) << i;
        EXPECT_FLOAT_EQ(got.g, want.g) << i;
        EXPECT_FLOAT_EQ(got.b, want.b) << i;
    }
}

// The scene of the text tests: each combiner with the fixture texture (which answers GPU
// requests), fixed instance IDs.
struct TextScene {
    // The scene has to stay the first member: members are initialised in the order they are
    // declared, and the plug-in initialisers below call it.
    TexMaxScene scene;
    Plugin* color = scene.create("TexCombineColor");
    Plugin* colorBare = scene.create("TexCombineColor");
    Plugin* floatTex = scene.create("TexCombineFloat");
    Plugin* floatBare = scene.create("TexCombineFloat");
    Plugin* light = scene.create("TexCombineColorLightMtl");

    // The bare plug-ins keep their unset parameters, which puts the defaults into the expected
    // texts, such as a multiplier of 1.000000. Beginning the scene comes last, so a finished
    // TextScene is ready for text requests.
    TextScene() {
        Plugin* input = scene.colorInput({0.25f, 0.25f, 0.25f, 1});
        scene.setColor(color, "color", {1, 0.5f, 0.25f});
        scene.setFloat(color, "texture_multiplier", 0.75f);
        scene.setInt(color, "result_invert", 1);
        scene.connect(color, "texture", input);
        color->setInstanceID((uint64_t(7) << 32) | 42);  // only the low 32 bits name it
        scene.setColor(colorBare, "color", {1, 0.5f, 0.25f});
        scene.setFloat(floatTex, "value", 0.5f);
        scene.setFloat(floatTex, "texture_multiplier", 0.25f);
        scene.setInt(floatTex, "texture_clamp", 1);
        scene.connect(floatTex, "texture", input);
        scene.setColor(light, "color", {0.2f, 0.4f, 0.6f});
        scene.setFloat(light, "result_multiplier", 2.0f);
        scene.connect(light, "texture", input);
        scene.begin();
    }
};

// The texture is stored in the variable first so that the blend can read its alpha before
// overwriting it, and the inversion then works on the blended value. The instance ID in the name
// keeps the variables of several combiners apart within one kernel. For a texture of 0.25 with
// alpha 1, red is 0.25 + 0.1875 = 0.4375, inverted to 0.5625.
const char* const colorOCL =
    "float4 tempColor42;\n"
    "{\n"
    "  tempColor42 = fixtureColor(color, OCL);\n"
    "}\n"
    "tempColor42=(float4)(1.000000f, 0.500000f, 0.250000f, 1.0f)*(1.0f-0.750000f*tempColor42.w)+tempColor42*0.750000f;\n"
    "tempColor42=(float4)(1.0f, 1.0f, 1.0f, 1.0f)-tempColor42;\n"
    "r=tempColor42;\n";
// The outer braces keep both temporaries local, so this text needs no instance ID. The upper limit
// is present because the scene turns the clamp on. An intensity of 0.25 gives 0.5 x 0.75 + 0.25 x
// 0.25 = 0.4375.
const char* const floatOCL =
    "{\n"
    "  float4 temp;\n"
    "temp = fixtureColor(color, OCL);\n"
    "  float intens=(temp.x+temp.y+temp.z)/3.0f;\n"
    "  if (intens<0.0f) intens=0.0f;\n"
    "  if (intens>1.0f) intens=1.0f;\n"
    "  r=0.500000f*(1.0f-0.250000f)+intens*0.250000f;\n"
    "}\n";

// Each row holds the plug-in, the requested target, the expected return value and the exact text.
// The light combiner declines OpenCL with 0 but still describes itself, with a four-component
// colour and its result multiplier. Both locale tests go through this function, so they are held
// to the same strings.
void expectGoldenTexts(TextScene& s) {
    expectGPUTexts({
        {s.color, "OCL", 1, colorOCL},
        {s.colorBare, "OCL", 1, "r = (float4)(1.000000, 0.500000, 0.250000, 1.0f);\n"},
        {s.floatTex, "OCL", 1, floatOCL},
        {s.floatBare, "OCL", 1, "r=0.0f;\n"},
        {s.light, "OCL", 0, ""},
        {s.color, "MaterialDescriptor", 1, "color 1.000000 0.500000 0.250000\nbitmap_mult 0.750000\nfixture color\n"},
        {s.colorBare, "MaterialDescriptor", 1, "color 1.000000 0.500000 0.250000\nbitmap_mult 1.000000\n"},
        {s.floatTex, "MaterialDescriptor", 1, "float 0.500000\nbitmap_mult 0.250000\nfixture color\n"},
        {s.floatBare, "MaterialDescriptor", 1, "float 0.000000\nbitmap_mult 1.000000\n"},
        {s.light, "MaterialDescriptor", 1, "color 0.200000 0.400000 0.600000 1.000000\nfloat 2.000000\nfixture color\n"},
    }, "color", "r");
}

TEST(TexMaxCombinerText, GoldenTexts) {
    TextScene s;
    expectGoldenTexts(s);
}

TEST(TexMaxCombinerText, GoldenTextsUnderACommaDecimalLocale) {
    // The locale has to be in force before the scene is built and until the texts are compared. A
    // decimal comma in a vector literal would split one component into two.
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be made here";
    TextScene s;
    expectGoldenTexts(s);
}

// Requests the OpenCL form cannot serve are declined with 0 and write nothing: a null result
// variable, a texture without a GPU interface.
TEST(TexMaxCombinerText, DeclinedRequestsWriteNothing) {
    TexMaxScene scene;
    Plugin* noGPU = scene.colorInput({0.5f, 0.5f, 0.5f, 1});
    // This makes the fixture texture refuse GPU requests, so the combiners above it have no
    // texture text to build on.
    scene.setInt(noGPU, "gpu", 0);
    Plugin* color = scene.create("TexCombineColor");
    Plugin* floatTex = scene.create("TexCombineFloat");
    scene.connect(color, "texture", noGPU);
    scene.connect(floatTex, "texture", noGPU);
    Plugin* colorBare = scene.create("TexCombineColor");
    Plugin* floatBare = scene.create("TexCombineFloat");
    scene.begin();
    for (Plugin* p : {color, floatTex}) {
        GPUText out = gpuText(p, "color", "r", "OCL");
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.text, "");
        out = gpuText(p, "color", "r", "MaterialDescriptor");
        EXPECT_EQ(out.result, 1) << "the material description only lacks the texture's line";
    }
    // The bare plug-ins have no texture that could refuse, so for them the null result variable is
    // the only reason to decline.
    for (Plugin* p : {color, floatTex, colorBare, floatBare}) {
        GPUText out = gpuText(p, "color", nullptr, "OCL");
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.text, "");
    }
}

// Whole values get a float literal the kernel compiler accepts ("0.0f", not "0f"); values that
// are not finite print as the kernel language names them; other values as before.
TEST(TexMaxCombinerText, FloatLiteralsAreValidOpenCL) {
    // The value is printed with up to six significant digits, so 1234567 becomes 1.23457e+06. A
    // text with neither a point nor an exponent gets \".0\" before the suffix, while 1e+20 is
    // already a valid literal once suffixed.
    TexMaxScene scene;
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "r=0.0f;\n"},          {-2.0f, "r=-2.0f;\n"},       {100000.0f, "r=100000.0f;\n"},
        {0.5f, "r=0.5f;\n"},          {1e20f, "r=1e+20f;\n"},      {1234567.0f, "r=1.23457e+06f;\n"},
        {inf, "r=INFINITY;\n"},       {-inf, "r=-INFINITY;\n"},    {std::nanf(""), "r=NAN;\n"},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexCombineFloat");
        scene.setFloat(p, "value", c.value);
        plugins.push_back(p);
    }
    // The colour combiner writes components with six fixed decimals, so its values that are not
    // finite are checked apart, in both the blended form and the one without a texture.
    Plugin* color = scene.create("TexCombineColor");
    scene.setColor(color, "color", {inf, -inf, std::nanf("")});
    scene.connect(color, "texture", scene.colorInput({0.5f, 0.5f, 0.5f, 1}));
    color->setInstanceID(3);
    Plugin* colorBare = scene.create("TexCombineColor");
    scene.setColor(colorBare, "color", {inf, 0.5f, std::nanf("")});
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) EXPECT_EQ(gpuText(plugins[i], "float", "r", "OCL").text, cases[i].text);
    EXPECT_EQ(gpuText(colorBare, "color", "r", "OCL").text, "r = (float4)(INFINITY, 0.500000, NAN, 1.0f);\n");
    const std::string text = gpuText(color, "color", "r", "OCL").text;
    // Only the blend line is searched for, since the full text also holds the texture's own lines.
    // The message prints it all if the search fails.
    EXPECT_NE(text.find("tempColor3=(float4)(INFINITY, -INFINITY, NAN, 1.0f)*(1.0f-1.000000f*tempColor3.w)"
                        "+tempColor3*1.000000f;\n"),
              std::string::npos)
        << text;
}

// Compiles the texts of every OpenCL path with the machine's clang in OpenCL mode.
TEST(TexMaxCombinerText, OpenCLTextsCompile) {
    if (std::system("command -v clang >/dev/null 2>&1") != 0) GTEST_SKIP() << "no clang";
    TextScene s;
    std::string body;
    // Each text gets its own block and its own r of the type it assigns, so the four can share one
    // kernel without clashing. The light combiner is left out because it produces no OpenCL text.
    for (Plugin* p : {s.color, s.colorBare, s.floatTex, s.floatBare}) {
        const bool isFloat = std::string(p->getPluginDesc()->getName()) == "TexCombineFloat";
        body += std::string("  {\n    ") + (isFloat ? "float" : "float4") + " r;\n" +
                gpuText(p, "color", "r", "OCL").text + "    out[0] += " + (isFloat ? "r" : "r.x") + ";\n  }\n";
    }
    char path[] = "/tmp/quil-texmax-XXXXXX.cl";
    // The 3 is the length of the \".cl\" suffix, which mkstemps needs to find the placeholder
    // letters before it. The call replaces them in the array, so path names the real file from
    // here on.
    const int fd = mkstemps(path, 3);
    ASSERT_GE(fd, 0);
    close(fd);
    // The two macros give values to the names that the fixture's call leaves in the text, and the
    // stub function stands for the texture. The stream is a temporary that closes at the end of
    // this statement, so the source is complete on disk before the compiler reads it.
    std::ofstream(path) << "#define color 0\n#define OCL 0\n"
                           "float4 fixtureColor(int output, int target) { return (float4)(0.25f); }\n"
                           "kernel void k(global float* out) {\n"
                        << body << "}\n";
    // Warnings count as errors, and nothing is generated beyond the syntax check. Joining the
    // error stream to standard output lets the pipe collect the diagnostics for the failure
    // message.
    const std::string command = std::string("clang -x cl -cl-std=CL1.2 -fsyntax-only -Werror ") + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string diagnostics;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe)) diagnostics += buf;
    // The output is read to its end before closing, and the close then yields the compiler's exit
    // status. A pipe that could not be opened gives -1, so it fails the check and does not pass
    // unnoticed.
    const int status = pipe ? pclose(pipe) : -1;
    // This check does not stop the test when it fails, so the temporary file is still removed
    // below.
    EXPECT_EQ(status, 0) << diagnostics << body;
    std::remove(path);
}

}  // namespace
