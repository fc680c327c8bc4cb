// The sky texture as the renderer uses it: the library and its listing, the colour along a
// ray, its bounds, a linked plug-in that is no sun, and the OpenCL texts of every part.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "core/tests/CommandOutput.h"
#include "lights/point/sunsky/tests/SunSkyScene.h"
#include "lights/point/tests/PointLightTestSupport.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace QUtils;

// Fixes the plug-in class to TexSky and reaches it the way a renderer does: tex() for colours
// computed on the CPU, gpu() for the OpenCL text of the same sky. Tests that set parameters do so
// before begin(), and the base class ends the frame and the render when the scene goes.
struct SkyScene : sunskytest::SunSkyScene {
    SkyScene() : SunSkyScene("TexSky") {}
    // The cast is unchecked, here and in gpu(), so the interface ID asked for has to match the
    // type returned.
    TextureInterface* tex() {
        return static_cast<TextureInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::Texture));
    }
    RTTexInterface* gpu() {
        return static_cast<RTTexInterface*>(PluginBase::getInterface(plugin, TextureInterfaceIDs::RTTex));
    }
    // Each call reuses shade context 0, so direction, flags and probability are all written each
    // time; otherwise a GI flag or probability from the previous call would leak into the next.
    // With the default probability of 0 the sun disc gets no weight, so the result is the plain
    // sky even straight at the sun.
    Color colorAlong(const Vector& dir, int flags = 0, float probReflection = 0.0f) {
        QuilContext& rc = *host.getRenderer().getShadeContext(0);
        rc.rayDir = normalize(dir);
        rc.rayFlags = flags;
        rc.rayProbability = probReflection;
        const AColor c = tex()->getTexColor(rc);
        EXPECT_EQ(c.alpha, 1.0f);
        return c.color;
    }
    // A fresh ShaderSource per call keeps the returned text to the one part asked for. "result" is
    // the variable the generated code assigns to, and handled receives the return value of
    // getSource, 1 for a known part and 0 for an unknown one.
    std::string source(const char* part, const char* target = "OCL", int* handled = nullptr) {
        ShaderSource s;
        OCLData data;
        const int result = gpu()->getSource(part, "result", target, s, data);
        if (handled)
            *handled = result;
        return s.text();
    }
};

float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

TEST(TexSky, LibraryAndListing) {
    SkyScene scene;
    ASSERT_NE(scene.library, nullptr);
    EXPECT_STREQ(scene.library->getLibName(), "SunSky");
    EXPECT_STREQ(scene.library->getLibDescription(), "Quil Sun and Sky plugins");
    QuilPluginDesc* desc = scene.host.findPluginDesc("TexSky");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getPluginID(), 200603080u);
    // The library may define a single dynamic symbol, its entry point; a helper that becomes
    // visible outside shows up here as an extra name.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_sunsky.so"),
              std::set<std::string>{"getLibDesc"});
    EXPECT_EQ(pointlighttest::runDescdump("TexSky"),
              "Parameters for plugin 'TexSky'\n"
              "  transform: transform\n"
              "  target_transform: transform\n"
              "  turbidity: float = 3\n"
              "  ozone: float = 0.35\n"
              "  water_vapour: float = 2\n"
              "  intensity_multiplier: float = 1\n"
              "  size_multiplier: float = 1\n"
              "  up_vector: vector = Vector(0, 0, 1)\n"
              "  invisible: bool = false\n"
              "  horiz_illum: float = 25000\n"
              "  sky_model: integer = 0\n"
              "  sun: plugin, If specified, all parameters are taken from the sun; otherwise, the sky parameters are "
              "used\n");
}

// The sun along the transform's third axis: (0, 1, 1) / sqrt 2.
void sunAt45(SkyScene& scene) {
    // The three axes are orthonormal and right-handed and there is no offset, so the transform is
    // a pure rotation that tips the Z axis 45 degrees towards +Y.
    scene.set("transform", ParamItem::fromTransform(Transform(
                               Matrix(Vector(1, 0, 0), Vector(0, 0.70710677f, -0.70710677f), Vector(0, 0.70710677f, 0.70710677f)),
                               Vector(0, 0, 0))));
}

TEST(TexSky, SunDiscForCameraRaysNeverForGIRays) {
    SkyScene scene;
    sunAt45(scene);
    scene.begin();
    const Vector sun(0.0f, 1.0f, 1.0f);
    const Color plain = scene.colorAlong(sun);
    EXPECT_GT(mean(plain), 0.0f);
    AColor low, high;
    // The upper bound doubles as the radiance of the disc alone, without the sky behind it; the
    // sums below depend on that.
    scene.tex()->getTexColorBounds(low, high);
    EXPECT_EQ(low, AColor(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(high.alpha, 1.0f);
    const Color radiance = high.color;
    // A reflection far likelier than the sun light's own sample sees nearly all of the disc.
    const Color seen = scene.colorAlong(sun, 0, 1e12f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], plain[c] + radiance[c], radiance[c] * 1e-4f);
    // Exact equality is meant: a GI ray must skip the disc altogether, not merely give it a small
    // weight, even at a probability that would otherwise show it in full.
    EXPECT_EQ(scene.colorAlong(sun, QuilContext::RAY_GI, 1e12f), plain);
    // Away from the disc nothing is added.
    EXPECT_EQ(scene.colorAlong(Vector(0.0f, 1.0f, 0.5f), 0, 1e12f), scene.colorAlong(Vector(0.0f, 1.0f, 0.5f)));
}

// A sun larger than its distance fills the half of the sky around its direction: a camera ray
// 80 degrees from it sees the disc, one at 100 degrees does not (both above the horizon).
TEST(TexSky, LargestSunDiscIsHalfTheSky) {
    SkyScene scene;
    sunAt45(scene);
    scene.set("size_multiplier", ParamItem::fromFloat(1000.0f));
    scene.begin();
    AColor low, high;
    scene.tex()->getTexColorBounds(low, high);
    // The weight compares squared densities, p^2 / (q^2 + p^2), with p = 1e12 for the reflection
    // and q = 1 for the light. The 1 is lost beside 1e24 in float, so k comes out as 1.
    const float k = 1e12f * 1e12f / (1.0f + 1e12f * 1e12f);  // the light's density is 1 / (1 - 0)
    // Both lean away from the sun, which is 45 degrees from the zenith towards +Y: 35 degrees
    // towards -Y makes 80 in all, 55 makes 100. Their cosines to the sun are about 0.174 and
    // -0.174, either side of the half-sky limit of 0.
    const Vector near80(0.0f, -0.57357644f, 0.81915204f), far100(0.0f, -0.81915204f, 0.57357644f);
    // The GI ray gives the sky without the disc in the same direction, the base to which the disc
    // is added.
    const Color sky80 = scene.colorAlong(near80, QuilContext::RAY_GI), seen80 = scene.colorAlong(near80, 0, 1e12f);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen80[c], sky80[c] + high.color[c] * k, high.color[c] * 1e-5f);
    EXPECT_EQ(scene.colorAlong(far100, 0, 1e12f), scene.colorAlong(far100, QuilContext::RAY_GI));
}

TEST(TexSky, InvisibleSunAddsNoDisc) {
    SkyScene scene;
    sunAt45(scene);
    scene.set("invisible", ParamItem::fromBool(true));
    scene.begin();
    const Vector sun(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(scene.colorAlong(sun, 0, 1e12f), scene.colorAlong(sun));
    // The OpenCL text has to drop the disc as well, or CPU and GPU renders would differ.
    EXPECT_EQ(scene.source("color").find("probLight"), std::string::npos);
}

// Turbidity 65536 with the sun at the zenith: the Perez luminance grows as e^(0.12 T gamma), past
// the float range away from the sun; there the colour is the float range's end. Straight up the
// sky stays the model's: the zenith chromaticity (258.4707, 337.7773) as a colour of the zenith
// luminance 3.78857812e8, evaluated by an independent script.
TEST(TexSky, OverflowingSkyAnswersTheEndOfTheFloatRange) {
    SkyScene scene;
    scene.set("turbidity", ParamItem::fromFloat(65536.0f));
    scene.begin();
    const Color up = scene.colorAlong(Vector(0.0f, 0.0f, 1.0f));
    // Compared as a ratio, because floats near 2.4e9 lie 256 apart and a small absolute tolerance
    // would mean nothing.
    EXPECT_NEAR(up.r / 2387579611.987365f, 1.0f, 1e-5f);
    EXPECT_NEAR(up.g / 1199639167.2639115f, 1.0f, 1e-5f);
    // Here z = 1 - x - y is about -595.2, so Z / Y is about -1.76; that drives blue below zero,
    // and a negative component ends as exactly 0.
    EXPECT_EQ(up.b, 0.0f);
    // One ray above the horizon, one on it and one below. At 45 degrees from the sun the exponent
    // is 0.12 * 65536 * 0.785, about 6180, while float ends near e^88.7.
    for (const Vector& dir : {Vector(1.0f, 0.0f, 1.0f), Vector(0.0f, -1.0f, 0.0f), Vector(1.0f, 1.0f, -1.0f)}) {
        const Color c = scene.colorAlong(dir, QuilContext::RAY_GI);
        EXPECT_EQ(c.r, FLT_MAX);
        // A component that overflows upwards stops at FLT_MAX and one that goes negative stops at
        // 0. Infinity and NaN equal neither, so they fail here.
        for (int k = 1; k < 3; ++k)
            EXPECT_TRUE(c[k] == 0.0f || c[k] == FLT_MAX) << c[k];
    }
}

TEST(TexSky, LinkedPluginThatIsNoSunIsIgnored) {
    SkyScene own, linked;
    // Turbidity 5 differs from the default 3 that the linked plug-in keeps; were its parameters
    // taken over, the two skies would no longer match.
    for (SkyScene* s : {&own, &linked})
        s->set("turbidity", ParamItem::fromFloat(5.0f));
    Plugin* notASun = linked.host.createPlugin("TexSky");
    linked.set("sun", ParamItem::fromPlugin(notASun));
    own.begin();
    linked.begin();
    EXPECT_EQ(linked.colorAlong(Vector(0.3f, 0.2f, 1.0f)), own.colorAlong(Vector(0.3f, 0.2f, 1.0f)));
}

TEST(TexSky, ParametersTableForTheMaterialDescription) {
    SkyScene scene;
    sunAt45(scene);
    scene.begin();
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(scene.gpu()->getSource("parameters", "result", "MaterialDescriptor", s, data), 1);
    EXPECT_EQ(s.text(), "width 100\nheight 100\narray_id sky\nenv_mapping 5\n");
    // Offset 0 means the table is the first array in the data, so the cells below can be indexed
    // from the start of getFloats(). The size is 100 rows * 100 columns * 4 floats.
    ASSERT_EQ(data.getFloatArrayOffset("sky"), 0);
    ASSERT_EQ(data.getFloats().size(), 40000u);
    // Row i, column j: theta = pi i / 100, phi = (2 j / 100 - 1) pi; without the sun disc.
    struct {
        int i, j;
    } cells[] = {{0, 0}, {25, 50}, {50, 75}, {80, 10}};
    // Cell (25, 50) has theta = 45 degrees and phi = 0, giving direction (0, -0.707, 0.707) and
    // first float (25 * 100 + 50) * 4 = 10200. The four cells cover the zenith, the upper sky, the
    // horizon and a direction below it.
    for (const auto& c : cells) {
        const double theta = 3.141592653589793 * c.i / 100.0, phi = (2.0 * c.j / 100.0 - 1.0) * 3.141592653589793;
        const Vector dir(float(std::sin(phi) * std::sin(theta)), float(-std::cos(phi) * std::sin(theta)),
                         float(std::cos(theta)));
        const Color expected = scene.colorAlong(dir, QuilContext::RAY_GI);
        const float* cell = &data.getFloats()[(c.i * 100 + c.j) * 4];
        // The tolerance scales with the value, so a component expected to be 0 must be exactly 0.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(cell[k], expected[k], std::fabs(expected[k]) * 1e-5f) << c.i << " " << c.j;
        EXPECT_EQ(cell[3], 0.0f);
    }
    // A new ShaderSource is needed because s still holds the parameters text. For this target the
    // "color" part is refused and must leave no text behind.
    ShaderSource other;
    EXPECT_EQ(scene.gpu()->getSource("color", "result", "MaterialDescriptor", other, data), 0);
    EXPECT_EQ(other.text(), "");
}

TEST(TexSky, IncludesHelperFunctionsAndUnknownParts) {
    SkyScene scene;
    scene.begin();
    int handled = 0;
    EXPECT_EQ(scene.source("additionalIncludes", "OCL", &handled), "#include \"spectrum.cl\"\n");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(
        scene.source("otherFunctions"),
        "float PerezFunction(float coeffs[5], float theta, float gamma, float thetaS, float lvz) {\n\tfloat A = "
        "coeffs[0], B = coeffs[1], C = coeffs[2], D = coeffs[3], E = coeffs[4];\n\tfloat cos_gamma=cos(gamma);\n\tfloat "
        "cos_thetaS=cos(thetaS);\n\tfloat num = (1.0f + A * exp(B / cos(theta))) * (1.0f + C * exp(D * gamma) + E * "
        "float_sqr(cos_gamma));\n\tfloat den = (1.0f + A * exp(B)) * (1.0f + C * exp(D * thetaS) + E * "
        "float_sqr(cos_thetaS));\n\treturn (lvz * num / den);\n}\n"
        "float SampleCIESky(int skymodel, float costh, float gamma, float cs)//30.09.09\n{\n\tswitch(skymodel){\n\t\tcase "
        "0: return 0;\n\t\tcase 1: return (1 -exp(-0.32f/costh)) * (1 + 10.98f*exp(-3*gamma) + 0.4945f * "
        "float_sqr(cs));\n\t\tcase 2: return (1+2*costh);\n\t}\n\treturn 0.0f;\n}\n"
        "float4 chromaToColor(float x, float y)\n{\n\tfloat4 XYZ = (float4)(x/y, 1.0f, (1.0f-x-y)/y, 0.0f);\n\tfloat4 "
        "rgb = XYZtoRGB(XYZ);\n\tfloat intens = intensityFloat4( rgb );\n\tif (intens<1e-6f) return (float4)(0.0f, "
        "0.0f, 0.0f, 0.0f);\n\treturn (rgb * (1.0f/intens));\n}\n"
        "float atmosFunc(float B, float x) {\n\tif (fabs(B*x)<0.01f) return x;\n\treturn (1.0f-exp(-B*x))/B;\n\t}\n"
        "float4 atmosphericAttenuation( float4 upDir, float4 dir, float4 beta_m, float4 beta_p ) {\n\tfloat "
        "h0=1000.0f;\n\tfloat s=1e6f;\n\tfloat costheta=dot( upDir, dir );\n\tfloat B_1=0.000833*costheta;\n\tfloat "
        "B_2=0.000114*costheta;\n\tfloat constTerm_1=exp(-0.000833*h0)*atmosFunc(B_1, s);\n\tfloat "
        "constTerm_2=exp(-0.000114*h0)*atmosFunc(B_2, s);\n\treturn "
        "exp(-beta_p*constTerm_1)*exp(-beta_m*constTerm_2);\n}\n");
    // Capture starts just before the call so that only this message is compared. handled is still
    // 1 from the includes, so the 0 below shows that the call reported failure.
    testing::internal::CaptureStdout();
    const std::string text = scene.source("nonsense", "OCL", &handled);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<_SkyData::getSource>: unknown source part: nonsense\n");
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(text, "");
}

// The "color" part with every printed number replaced by '#': the text around the numbers is the
// model's, whatever the values.
std::string skeleton(const std::string& text) {
    // Signs go first: "(-0.250000" becomes "(0.250000" and then "(#", so the skeleton does not
    // depend on the sign of a value. Only numbers with exactly six decimals are replaced; literals
    // such as 0.31, 1e-3f and 1.0f stay and are compared as text.
    const std::string unsigned_ = std::regex_replace(text, std::regex("([( ])-([0-9])"), "$1$2");
    return std::regex_replace(unsigned_, std::regex("[0-9]+\\.[0-9]{6}"), "#");
}

// Common to every model. Clamping costh at 1e-3 holds theta below about 89.94 degrees, which keeps
// the division by cos(theta) in PerezFunction finite and treats rays below the horizon as if just
// above it. The limits on cs keep acos within its domain when rounding pushes the dot product past
// 1.
const std::string header =
    "float4 dir = rayState->rayDir;\nfloat4 upDir = (float4)(#, #, #, 0.0f);\nfloat4 sunDir = (float4)(#, #, #, "
    "0.0f);\nfloat4 sunColor = (float4)(#, #, #, 0.0f);\nfloat costh=clamp(dot(upDir,dir), 1e-3f, 1.0f);\nfloat "
    "theta=acos(costh);\nfloat cs=dot( dir, sunDir );\nfloat gamma;\nif (cs<=-1.0f){gamma=pi();cs=-1.0f;}\nelse if "
    "(cs>=1.0f){gamma=0.0f;cs=1.0f;}\nelse gamma=acos(cs);\nfloat x;float y;float Y;\n";
// Only models 0 and 1 take their chromaticity from the Perez function and need these coefficients;
// the others use the constants 0.31 and 0.33.
const std::string arrays =
    "float perez_x[5] = { #, #, #, #, # };\nfloat perez_y[5] = { #, #, #, #, # };\nfloat perez_Y[5] = { #, #, #, #, # "
    "};\n";
// chromaToColor returns a colour of intensity 1, so multiplying by Y sets the brightness; model 5
// turns black simply through Y = 0.
const std::string colourBlock =
    "float4 skyColor_RGB;\nfloat4 tintCorrection = (float4)(#, #, #, 0.0f);\nfloat4 beta_m = (float4)(#, #, #, 0.0f "
    ");\nfloat4 beta_p = (float4)(#, #, #, 0.0f );\nskyColor_RGB = chromaToColor(x, y)*Y;\nfloat4 "
    "skycolor=skyColor_RGB;\n";
// The light's density is 1 / (1 - c) for the cosine c of the disc's edge, so c = 0 gives 1; for c
// within 1e-6 of 1 a fixed 1e18 avoids dividing by almost nothing. These lines follow the
// intensity factor, so sunColor is not scaled by it here.
const std::string sunLines =
    "float probLight=(#<1.0f-1e-6f)? (1.0f/(1.0f-#)) : 1e18f;\nfloat probReflection = "
    "rayState->rayMiscParams3.y;\nfloat k=getLightWeight(probLight, probReflection);\nif (k>0.0f && "
    "dot(sunDir,dir)>#) skycolor+=sunColor*k;\n";
// Comes last so that the clamp covers sky and disc together before the result is written.
const std::string clamps =
    "skycolor.x = max( skycolor.x, 0.0f );\nskycolor.y = max( skycolor.y, 0.0f );\nskycolor.z = max( skycolor.z, "
    "0.0f );\nresult = skycolor;\n";

TEST(TexSky, ColourSourceOfEachModel) {
    struct {
        int model;
        bool invisible;
        std::string body;
    } cases[] = {
        {0, false,
         "// NOTE: SkyModel = 0\n" + arrays +
             "x=PerezFunction(perez_x, theta, gamma, #, #);\ny=PerezFunction(perez_y, theta, gamma, #, "
             "#);\nY=PerezFunction(perez_Y, theta, gamma, #, #);\n" +
             colourBlock + "skycolor *= ( # * # );\n" + sunLines},
        {0, true,
         "// NOTE: SkyModel = 0\n" + arrays +
             "x=PerezFunction(perez_x, theta, gamma, #, #);\ny=PerezFunction(perez_y, theta, gamma, #, "
             "#);\nY=PerezFunction(perez_Y, theta, gamma, #, #);\n" +
             colourBlock + "skycolor *= ( # * # );\n"},
        {1, false,
         "// NOTE: SkyModel = 1\n" + arrays +
             "float CIEmul = #;\nx=PerezFunction(perez_x, theta, gamma, #, #);\ny=PerezFunction(perez_y, theta, "
             "gamma, #, #);\nY=CIEmul*SampleCIESky( 1, costh,gamma,cs);\n" +
             colourBlock + "skycolor *= #;\n" + sunLines},
        {2, false,
         "// NOTE: SkyModel = 2\nfloat CIEmul = #;\nx=0.31;\ny=0.33;\nY=CIEmul*SampleCIESky( 2, costh,gamma,cs);\n" +
             colourBlock + "skycolor *= #;\n" + sunLines},
        {2, true,
         "// NOTE: SkyModel = 2\nfloat CIEmul = #;\nx=0.31;\ny=0.33;\nY=CIEmul*SampleCIESky( 2, costh,gamma,cs);\n" +
             colourBlock + "skycolor *= #;\n"},
        // Other models are black on the CPU: values that give black, and no sun disc.
        {5, false, "// NOTE: SkyModel = 5\nx=0.31;\ny=0.33;\nY=0.0;\n" + colourBlock + "skycolor *= #;\n"},
    };
    // A new scene for each case ends its render before the next begins, so no parameter carries
    // over from one model to another.
    for (const auto& c : cases) {
        SkyScene scene;
        sunAt45(scene);
        scene.set("sky_model", ParamItem::fromInt(c.model));
        scene.set("invisible", ParamItem::fromBool(c.invisible));
        scene.set("intensity_multiplier", ParamItem::fromFloat(2.5f));
        scene.begin();
        const std::string text = scene.source("color");
        EXPECT_EQ(skeleton(text), header + c.body + clamps) << c.model << " " << c.invisible;
        // The skeleton hides the values, so a few are checked in the raw text; the axis 0.70710677
        // prints as 0.707107.
        EXPECT_NE(text.find("float4 upDir = (float4)(0.000000, 0.000000, 1.000000, 0.0f);\n"), std::string::npos);
        EXPECT_NE(text.find("float4 sunDir = (float4)(0.000000, 0.707107, 0.707107, 0.0f);\n"), std::string::npos);
        if (c.model == 0) {
            // The multiplier of 2.5 differs from its default of 1, which shows that the parameter
            // reaches the text and comes first in the product.
            EXPECT_NE(text.find("skycolor *= ( 2.500000 * 1.000000 );\n"), std::string::npos);
        }
        if (c.model == 5) {
            // Aimed at the sun with a high probability, so black here rules out both sky and disc.
            EXPECT_EQ(scene.colorAlong(Vector(0.0f, 1.0f, 1.0f), 0, 1e12f), Color());
        }
    }
}

}  // namespace
