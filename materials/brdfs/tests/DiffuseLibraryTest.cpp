// The quil_BRDFDiffuse library as the renderer and the listing tool see it: exports,
// descriptors, interfaces, the parameter listings, and the sampler each plug-in fills at a hit
// from its parameters, textures and the render settings.
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DiffuseScene.h"
#include "GlossyScene.h"
#include "core/tests/CommandOutput.h"

namespace {

using namespace QUtils;
using quiltest::DiffuseBRDF;
using quiltest::expectColor;

// Comparing the whole symbol set makes a stray export fail as well as a missing one. The names and
// plug-in IDs are pinned to literal values, so a change to either shows up here.
TEST(DiffuseLibrary, ExportsDescriptorsAndInterfaces) {
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_BRDFDiffuse.so"),
              std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFDiffuse.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "BRDFDiffuse");
    EXPECT_STREQ(lib->getLibDescription(), "Diffuse BRDFs for regular and sss materials");
    EXPECT_EQ(host.findPluginDesc("BRDFDiffuse")->getPluginID(), 2004101901u);
    EXPECT_EQ(host.findPluginDesc("BRDFDiffuse_forSSS")->getPluginID(), 2007010103u);

    for (const char* type : {"BRDFDiffuse", "BRDFDiffuse_forSSS"}) {
        DiffuseBRDF d(type);
        ASSERT_TRUE(d.loaded);
        PluginBase* p = d.plugin;
        // The interfaces are asked for by their numeric IDs and checked by name, which ties each
        // number to the interface that answers it.
        EXPECT_STREQ(p->getInterface(0x77770020)->getInterfaceName(), "EXT_BSDF") << type;
        EXPECT_STREQ(p->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN") << type;
        // Of the two plug-ins only BRDFDiffuse offers this interface; the subsurface one must
        // answer null rather than hand out one it does not support.
        PluginInterface* gpu = p->getInterface(0x77C0A07E);
        if (std::string(type) == "BRDFDiffuse") {
            ASSERT_NE(gpu, nullptr);
            EXPECT_STREQ(gpu->getInterfaceName(), "EXT_RTMTL");
            EXPECT_EQ(gpu->getPlugin(), p);
        } else {
            EXPECT_EQ(gpu, nullptr);
        }
    }
}

// Runs the listing tool as a separate process. QUIL_PLUGINS_x86 is removed from its environment,
// so a value set in the calling shell cannot affect the result and the directory comes from
// -plugindir alone.
std::string listing(const char* type) {
    return quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " " +
                                   std::string(type));
}

// Compares the complete text, so the order of the parameters, their types, defaults and
// descriptions are all fixed. The two plug-ins share head and tail and differ only in back_color
// between them.
TEST(DiffuseLibrary, ParameterListings) {
    const std::string head =
        "  color: color = Color(1, 1, 1)\n"
        "  color_tex: acolor texture\n"
        "  color_tex_mult: float = 1\n"
        "  transparency: color = Color(0, 0, 0)\n"
        "  transparency_tex: acolor texture\n"
        "  transparency_tex_mult: float = 1\n";
    const std::string tail =
        "  roughness: float texture\n"
        "  use_irradiance_map: bool = true\n";
    EXPECT_EQ(listing("BRDFDiffuse"), "Parameters for plugin 'BRDFDiffuse'\n" + head + tail);
    EXPECT_EQ(listing("BRDFDiffuse_forSSS"),
              "Parameters for plugin 'BRDFDiffuse_forSSS'\n" + head +
                  "  back_color: acolor texture = AColor(1, 1, 1, 1), Color on the back sides of the material\n" + tail);
}

// One hit of a BRDFDiffuse set up by `setUp`, against the diffuse colour and transparency the
// sampler holds.
struct FillCase {
    const char* what;
    // Runs before render begin, since parameters have to be in place by then. The texture it
    // receives starts as (0.2, 0.4, 0.6) with alpha 1 and may be changed or left unconnected.
    std::function<void(DiffuseBRDF&, ConstColorTexture&)> setUp;
    Color diffuse, transparency;
    // How often the texture must be evaluated for the one hit; 0 proves that it was skipped, not
    // just that it had no effect.
    size_t textureCalls;
};

// The expected diffuse colour is (plain * (1 - alpha * mult) + texture * mult) * (1 -
// transparency), then clamped to 0..1. For red at alpha 0.5 and multiplier 1: 0.5 * 0.5 + 0.2 =
// 0.45.
TEST(DiffuseFill, ColoursTexturesAndSettings) {
    const Color grey(0.5f, 0.5f, 0.5f);
    // Grey 0.5 under the texture, so that replacing, blending and skipping each give a different
    // result. A multiplier of 1e-13 is treated like 0 and the texture is not called.
    auto colour = [](DiffuseBRDF& d, ConstColorTexture& t, float mult) {
        d.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        d.set("color_tex", ParamItem::fromPlugin(&t));
        d.set("color_tex_mult", ParamItem::fromFloat(mult));
    };
    const FillCase cases[] = {
        {"defaults", [](DiffuseBRDF&, ConstColorTexture&) {}, {1, 1, 1}, {0, 0, 0}, 0},
        {"multiplier 0", [&](DiffuseBRDF& d, ConstColorTexture& t) { colour(d, t, 0.0f); }, grey, {0, 0, 0}, 0},
        {"multiplier 1e-13", [&](DiffuseBRDF& d, ConstColorTexture& t) { colour(d, t, 1e-13f); }, grey, {0, 0, 0}, 0},
        {"alpha 1 replaces", [&](DiffuseBRDF& d, ConstColorTexture& t) { colour(d, t, 1.0f); }, {0.2f, 0.4f, 0.6f},
         {0, 0, 0}, 1},
        {"alpha 0.5 blends",
         [&](DiffuseBRDF& d, ConstColorTexture& t) {
             t.value.alpha = 0.5f;
             colour(d, t, 1.0f);
         },
         {0.45f, 0.65f, 0.85f}, {0, 0, 0}, 1},
        {"multiplier 0.5", [&](DiffuseBRDF& d, ConstColorTexture& t) { colour(d, t, 0.5f); }, {0.35f, 0.45f, 0.55f},
         {0, 0, 0}, 1},
        {"texture below 0 raised to 0",
         [&](DiffuseBRDF& d, ConstColorTexture& t) {
             // The texture is raised to 0 before it is added: 0.5 * 0.5 + 0 = 0.25. Clamping only
             // the sum would give 0.25 - 0.5, which ends at 0.
             t.value = AColor(Color(-0.5f, -0.5f, -0.5f), 0.5f);
             colour(d, t, 1.0f);
         },
         {0.25f, 0.25f, 0.25f}, {0, 0, 0}, 1},
        {"shadow rays skip the colour texture",
         [&](DiffuseBRDF& d, ConstColorTexture& t) {
             colour(d, t, 1.0f);
             d.context().rayFlags = QuilContext::RAY_SHADOW;
         },
         grey, {0, 0, 0}, 0},
        {"white transparency is black",
         [](DiffuseBRDF& d, ConstColorTexture&) { d.set("transparency", ParamItem::fromColor(Color(1, 1, 1))); },
         {0, 0, 0}, {1, 1, 1}, 0},
        {"transparency texture on shadow rays",
         [](DiffuseBRDF& d, ConstColorTexture& t) {
             // Unlike the colour texture, this one must be evaluated on shadow rays too, as the
             // transparency decides how much light passes. White diffuse then becomes 1 - 0.2 =
             // 0.8 in red.
             d.set("transparency_tex", ParamItem::fromPlugin(&t));
             d.context().rayFlags = QuilContext::RAY_SHADOW;
         },
         {0.8f, 0.6f, 0.4f}, {0.2f, 0.4f, 0.6f}, 1},
        {"clamped after the transparency",
         [](DiffuseBRDF& d, ConstColorTexture&) {
             // Red tells the order of the steps: 2 * 0.5 = 1, whereas clamping the colour first
             // would leave 0.5. In blue the transparency is limited to 1, which leaves no diffuse
             // part.
             d.set("color", ParamItem::fromColor(Color(2.0f, 3.0f, 0.5f)));
             d.set("transparency", ParamItem::fromColor(Color(0.5f, 0.5f, 2.0f)));
         },
         {1.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 1.0f}, 0},
        {"linear workflow, gamma 2.2",
         [](DiffuseBRDF& d, ConstColorTexture&) {
             // Both start at 0.5, but only the colour is raised to the gamma: 0.5^2.2 is about
             // 0.2176, then halved by the unchanged transparency.
             d.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
             d.set("transparency", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
             d.settings.colorMapping.linearWorkflow = 1;
             d.settings.colorMapping.gamma = 2.2f;
         },
         Color(0.21763764f, 0.21763764f, 0.21763764f) * 0.5f, grey, 0},
        {"linear workflow, gamma 1",
         [](DiffuseBRDF& d, ConstColorTexture&) {
             d.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
             d.settings.colorMapping.linearWorkflow = 1;
         },
         grey, {0, 0, 0}, 0},
    };
    for (const FillCase& c : cases) {
        DiffuseBRDF d;
        ConstColorTexture texture(AColor(Color(0.2f, 0.4f, 0.6f), 1.0f));
        c.setUp(d, texture);
        d.begin();
        // Three different values, so a mixed-up channel shows. The checks below compare exactly,
        // which scaling the weight and dividing it back could miss by a rounding error.
        const Color weight(0.3f, 0.7f, 0.9f);
        d.context().rayWeight = weight;
        MyDiffuseBRDF* s = d.hit();
        ASSERT_NE(s, nullptr) << c.what;
        expectColor(s->diffuse, c.diffuse, c.what);
        expectColor(s->transparency, c.transparency, c.what);
        ASSERT_EQ(texture.weightsSeen.size(), c.textureCalls) << c.what;
        // The ray weight is restored exactly.
        EXPECT_EQ(d.context().rayWeight.r, weight.r) << c.what;
        EXPECT_EQ(d.context().rayWeight.b, weight.b) << c.what;
        d.release(s);
    }
}

// The weight is scaled while the texture is evaluated, so the texture can judge how much its
// result counts: 0.3 * 0.5 = 0.15 in red.
TEST(DiffuseFill, TextureSeesTheRayWeightTimesItsMultiplier) {
    DiffuseBRDF d;
    ConstColorTexture texture(AColor(Color(0.2f, 0.4f, 0.6f), 1.0f));
    d.set("color_tex", ParamItem::fromPlugin(&texture));
    d.set("color_tex_mult", ParamItem::fromFloat(0.5f));
    d.begin();
    d.context().rayWeight = Color(0.3f, 0.7f, 0.9f);
    d.release(d.hit());
    ASSERT_EQ(texture.weightsSeen.size(), 1u);
    expectColor(texture.weightsSeen[0], Color(0.15f, 0.35f, 0.45f), "scaled weight");
}

// A and B are the Oren-Nayar terms A = 1 - 0.5 * s / (s + 0.33) and B = 0.45 * s / (s + 0.09),
// with s the squared roughness. For 0.5, s is 0.25, which gives A = 0.7845 and B = 0.3309. Lambert
// is A = 1, B = 0.
TEST(DiffuseFill, RoughnessSidesNormalsAndWeighting) {
    struct Case {
        const char* what;
        float roughness;
        int rayFlags, bsdfFlags;
        float a, b;
        int oneSided;
    };
    // The square of 1e30 overflows a float, and infinity over infinity is NaN, so very large
    // roughness must come out as the limits A = 0.5 and B = 0.45. Negative and NaN values fall
    // back to Lambert. In each row oneSided is 1 exactly where bsdfFlags is 0.
    const Case cases[] = {
        {"plain roughness 0.5", 0.5f, 0, 1, 0.78448276f, 0.33088235f, 0},
        {"roughness 0", 0.0f, 0, 0, 1.0f, 0.0f, 1},
        {"negative roughness", -1.0f, 0, 0, 1.0f, 0.0f, 1},
        {"huge roughness takes the limits", 1e30f, 0, 1, 0.5f, 0.45f, 0},
        {"infinite roughness takes the limits", INFINITY, 0, 1, 0.5f, 0.45f, 0},
        {"NaN roughness is Lambert", NAN, 0, 0, 1.0f, 0.0f, 1},
        {"shadow rays are Lambert", 0.5f, QuilContext::RAY_SHADOW, 0, 1.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        DiffuseBRDF d;
        d.set("roughness", ParamItem::fromFloat(c.roughness));
        // The parameter is true by default, so it is switched off here to show that the sampler
        // follows it.
        d.set("use_irradiance_map", ParamItem::fromBool(false));
        d.lights.misWeights = 1;
        d.begin();
        QuilContext& sc = d.context();
        sc.rayFlags = c.rayFlags;
        sc.backSide = 1;
        sc.flipNormal();
        MyDiffuseBRDF* s = d.hit(c.bsdfFlags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->orenNayar, c.a != 1.0f) << c.what;
        EXPECT_NEAR(s->orenNayarA, c.a, 1e-6f) << c.what;
        EXPECT_NEAR(s->orenNayarB, c.b, 1e-6f) << c.what;
        EXPECT_EQ(s->oneSided, c.oneSided) << c.what;
        EXPECT_EQ(s->backSide, 1) << c.what;
        EXPECT_EQ(s->lightWeighting, 1) << c.what;
        EXPECT_EQ(s->useIrradianceMap(), 0) << c.what;
        // Flipped normals are turned back: the base normal is the surface's own.
        EXPECT_EQ(s->baseNormal.z, 1.0f) << c.what;
        d.release(s);
    }
}

// The back pass takes back_color over white and ignores color, color_tex and the transparency: red
// is 1 * 0.5 + 0.2 = 0.7, and blue reaches 1.1 and is clamped to 1. The regular pass uses the
// ordinary parameters.
TEST(DiffuseFill, SubsurfaceVariant) {
    struct Case {
        const char* what;
        int rayFlags;
        bool withBackColor;
        Color diffuse, transparency;
    };
    const Case cases[] = {
        {"back pass without back_color", 0x800000, false, {1, 1, 1}, {0, 0, 0}},
        {"back pass, texture over white", 0x800000, true, {0.7f, 0.9f, 1.0f}, {0, 0, 0}},
        {"regular pass keeps texture colours below 0", 0, true, {0.0f, 0.15f, 0.3f}, {0.25f, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        DiffuseBRDF d("BRDFDiffuse_forSSS");
        ConstColorTexture back(AColor(Color(0.2f, 0.4f, 0.6f), 0.5f));
        // Negative texture colours separate this plug-in from BRDFDiffuse. Here green is (0.5 -
        // 0.3) * 0.75 = 0.15; raising the texture to 0 first would give 0.375.
        ConstColorTexture negative(AColor(Color(-0.5f, -0.3f, -0.1f), 0.5f));
        d.set("color", ParamItem::fromColor(Color(1.0f, 1.0f, 1.0f)));
        d.set("color_tex", ParamItem::fromPlugin(&negative));
        d.set("transparency", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        if (c.withBackColor) d.set("back_color", ParamItem::fromPlugin(&back));
        d.begin();
        d.context().rayFlags = c.rayFlags;
        MyDiffuseBRDF* s = d.hit(1);
        ASSERT_NE(s, nullptr);
        // (1 * 0.5 + t) * 0.75 in the regular pass.
        expectColor(s->diffuse, c.diffuse, c.what);
        expectColor(s->transparency, c.transparency, c.what);
        EXPECT_EQ(s->oneSided, 0) << c.what;
        // back_color is evaluated once, and only in the back pass with a texture connected; the
        // regular pass must not call it even when it is set.
        EXPECT_EQ(back.weightsSeen.size(), c.rayFlags && c.withBackColor ? 1u : 0u) << c.what;
        d.release(s);
    }
}

}  // namespace
