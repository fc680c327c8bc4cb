// The quil_MtlRamp library as the renderer and the listing tool see it, the per-hit sampler set-up
// and the material's own shading of a hit.
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "core/tests/CommandOutput.h"
#include "RampMaterialScene.h"
#include "qutils/LightManager.h"

namespace ramp_plugin_test {

using namespace QUtils;
using quiltest::expectColorNear;
using quiltest::grey;
using quiltest::RampKeys;
using quiltest::RampMaterial;
using quiltest::rgb;

// The symbol table is compared as an exact set, so an extra symbol that becomes visible in the
// shared library fails here just as a missing getLibDesc does.
TEST(MtlRampLibrary, ExportsOnlyGetLibDescAndDescribesOneMaterial) {
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_MtlRamp.so"), std::set<std::string>{"getLibDesc"});
    {
        // This host lives in a scope of its own, so it is gone before RampMaterial below builds
        // another one.
        SceneHost host;
        PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_MtlRamp.so");
        ASSERT_NE(lib, nullptr);
        EXPECT_STREQ(lib->getLibName(), "MtlMayaRamp");
        EXPECT_STREQ(lib->getLibDescription(), "Ramp material for Maya");
        EXPECT_EQ(lib->enumPluginDescs(nullptr), 1);
    }
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    QuilPluginDesc* desc = m.host.findPluginDesc("MtlMayaRamp");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getPluginID(), 2009111901u);
    PluginBase* p = m.plugin;
    // The IDs are written out as numbers, so a changed constant in a header shows up as a failure
    // instead of moving the expectation along with it.
    const struct {
        InterfaceID id;
        const char* name;
    } parts[] = {{0x77770002, "EXT_MATERIAL"}, {0x77770020, "EXT_BSDF"}, {0x7776FFFF, "EXT_QUIL_PLUGIN"}};
    // Each interface must report its own name and lead back to the same plugin object, whatever
    // base class pointer it is.
    for (const auto& part : parts) {
        PluginInterface* iface = p->getInterface(part.id);
        ASSERT_NE(iface, nullptr) << part.name;
        EXPECT_STREQ(iface->getInterfaceName(), part.name);
        EXPECT_EQ(iface->getPlugin(), p);
    }
    EXPECT_EQ(m.material->shadeExtra(m.context()), 0);
}

TEST(MtlRampLibrary, ListsItsThirtyThreeParameters) {
    // The variable is taken out of the child's environment so that a value set on the machine
    // running the test cannot influence which plugins the tool finds.
    const std::string listing = quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR
                                                        " MtlMayaRamp");
    const std::string interpolations = ": integer = 0, 0: none, 1: linear, 2: smooth, 3: spline\n";
    // A ramp takes three consecutive parameters: positions, values and interpolations. The colour
    // form names its list "_colors" and types it as acolor texture.
    const auto colorRamp = [&](const std::string& p, const std::string& title) {
        return "  " + p + "_positions: float = 0.5, positions of the " + title + "\n  " + p +
               "_colors: acolor texture, unlimited list, colors of the " + title + "\n  " + p + "_interpolations" +
               interpolations;
    };
    // Same layout as colorRamp, but the list is called "_values" and holds float textures; setRamp
    // needs that name passed for these ramps.
    const auto floatRamp = [&](const std::string& p, const std::string& title) {
        return "  " + p + "_positions: float = 0.5, positions of the " + title + "\n  " + p +
               "_values: float texture, unlimited list, values of the " + title + "\n  " + p + "_interpolations" +
               interpolations;
    };
    // The whole text is compared, so order, defaults and descriptions all count. Seven ramps of
    // three parameters make 21, color_input makes 22, and the eleven lines from ambient_tex to
    // bump_brdf make 33.
    EXPECT_EQ(listing,
              "Parameters for plugin 'MtlMayaRamp'\n" + colorRamp("color", "color ramp") +
                  "  color_input: integer = 0, 0: light angle, 1: facing angle, 2: brightness, 3: normalized "
                  "brightness\n" +
                  colorRamp("transp", "transparency ramp") + colorRamp("incan", "incandescence ramp") +
                  colorRamp("specular", "specular ramp") + colorRamp("environm", "environment ramp") +
                  floatRamp("specularRollOff", "specular roll off ramp") +
                  floatRamp("reflectivity", "reflectivity ramp") +
                  "  ambient_tex: acolor texture, unlimited list, ambient texture\n"
                  "  eccentricity_tex: float texture, unlimited list, eccentricity float texture\n"
                  "  specularity_tex: float texture, unlimited list, specularity float texture\n"
                  "  diffuse_tex: float texture, unlimited list, diffuse float texture\n"
                  "  fscatter_tex: float texture, unlimited list, forward scatter float texture\n"
                  "  reflection_limit: integer = 0, reflection limit\n"
                  "  refractions: bool = false\n"
                  "  ior: float = 1.55, IOR for the material; this is ignored if the surface has a volume shader (the "
                  "volume IOR is used).\n"
                  "  refraction_limit: integer = -1, The maximum refraction bounces\n"
                  "  volume: plugin\n"
                  "  bump_brdf: plugin, bump BRDF\n");
}

// Only the geometry set by RampMaterial is given here, so every value checked comes from a
// parameter default or from an empty ramp.
TEST(MtlRampFill, DefaultsWithoutTextures) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    m.begin();
    MayaRampBRDF* bsdf = m.hit();
    ASSERT_NE(bsdf, nullptr);
    EXPECT_EQ(bsdf->diffuseFactor, 1.0f);
    EXPECT_EQ(bsdf->specularity, 1.0f);
    EXPECT_NEAR(bsdf->specularExponent, 10.3137085f, 1e-4f);  // 2^3.5 - 1
    EXPECT_EQ(bsdf->ambient, AColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(bsdf->transparency, Color());
    // Follows from the black transparency above: the part is dropped only when the transparency is
    // fully white.
    EXPECT_EQ(bsdf->opaquePart, 1);
    EXPECT_EQ(bsdf->brightnessInput, 0);
    EXPECT_EQ(bsdf->brightness, 0.0f);
    EXPECT_EQ(bsdf->ior, 1.55f);
    EXPECT_EQ(bsdf->refractions, 0);
    EXPECT_EQ(bsdf->reflectionDepthLimit, 0);
    EXPECT_EQ(bsdf->refractionDepthLimit, -1);
    EXPECT_EQ(bsdf->volume, nullptr);
    EXPECT_EQ(bsdf->getVolume(m.context()), nullptr);
    m.release(bsdf);
}

TEST(MtlRampFill, TexturesAndLimits) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    // The alpha of 0.5 differs from the default of 1, which shows that the texture's alpha reaches
    // the sampler along with its colour.
    ConstColorTexture ambient(AColor(0.1f, 0.2f, 0.3f, 0.5f));
    m.set("diffuse_tex", ParamItem::fromFloat(0.7f));
    // Full forward scatter leaves no diffuse factor: the 0.7 of diffuse_tex still ends as 0 below.
    m.set("fscatter_tex", ParamItem::fromFloat(1.0f));
    // Just above 0.9999, the largest eccentricity in the table below that still gets a real
    // exponent; beyond it the exponent is the marker -1.
    m.set("eccentricity_tex", ParamItem::fromFloat(0.99995f));
    m.set("specularity_tex", ParamItem::fromFloat(0.25f));
    m.set("ambient_tex", ParamItem::fromPlugin(&ambient));
    m.set("reflection_limit", ParamItem::fromInt(3));
    m.set("refraction_limit", ParamItem::fromInt(7));
    m.set("refractions", ParamItem::fromBool(true));
    m.begin();
    MayaRampBRDF* bsdf = m.hit();
    ASSERT_NE(bsdf, nullptr);
    EXPECT_EQ(bsdf->diffuseFactor, 0.0f);
    EXPECT_EQ(bsdf->specularExponent, -1.0f);
    EXPECT_EQ(bsdf->specularity, 0.25f);
    EXPECT_EQ(bsdf->ambient, ambient.value);
    EXPECT_EQ(bsdf->refractions, 1);
    EXPECT_EQ(bsdf->reflectionDepthLimit, 3);
    EXPECT_EQ(bsdf->refractionDepthLimit, 7);  // refraction rays obey refraction_limit
    m.release(bsdf);

    // The finite rows fit (1 - e)^-3.5 - 1: 0 gives 0, 0.5 gives 2^3.5 - 1 = 10.3137, and 0.9999
    // gives (1e-4)^-3.5 = 1e14, less one. The tolerance is one percent because 1 - 0.9999 keeps
    // few exact digits in a float and the power enlarges that error; the added 1e-4 serves the row
    // whose expected value is 0.
    const float exponents[][2] = {{0.0f, 0.0f}, {0.5f, 10.3137085f}, {0.9999f, 1e14f - 1.0f}, {1.5f, -1.0f}};
    for (const auto& e : exponents)
        EXPECT_NEAR(MayaRampBRDF::eccentricityToExponent(e[0]), e[1], std::fabs(e[1]) * 1e-2f + 1e-4f) << e[0];
}

TEST(MtlRampFill, TransparencyRampIsClampedAndDecidesTheOpaquePart) {
    // The cases separate clamping from the opaque test. Clamping works per channel, so (2, -1,
    // 0.5) becomes (1, 0, 0.5). One channel below 1 is enough to keep the opaque part, even at
    // 0.9999985, so the comparison with white has no tolerance that wide.
    struct Case {
        const char* name;
        RampKeys keys;
        Color transparency;
        int opaque;
    } cases[] = {
        {"white", {{0.0f}, {grey(1.0f)}, {0}}, Color(1, 1, 1), 0},
        {"clamped", {{0.0f}, {rgb(2.0f, -1.0f, 0.5f)}, {0}}, Color(1, 0, 0.5f), 1},
        {"nearly white", {{0.0f}, {rgb(1.0f, 0.9999985f, 1.0f)}, {0}}, Color(1, 0.9999985f, 1), 1},
        {"empty", {{}, {}, {}}, Color(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RampMaterial m;
        ASSERT_TRUE(m.loaded);
        // For the empty case the three lists are left at their defaults rather than set to empty
        // lists.
        if (!c.keys.positions.empty()) m.setRamp("transp", c.keys);
        m.begin();
        MayaRampBRDF* bsdf = m.hit();
        ASSERT_NE(bsdf, nullptr);
        EXPECT_EQ(bsdf->transparency, c.transparency);
        EXPECT_EQ(bsdf->opaquePart, c.opaque);
        // The accessor must agree with the field, that is, return the clamped colour and not the
        // raw ramp value.
        EXPECT_EQ(bsdf->getTransparency(m.context()), c.transparency);
        m.release(bsdf);
    }
}

// On a back-side hit the transparency ramp (facing angle) sees the negated normal and the tangent
// frame is built around it; the context keeps its normal.
TEST(MtlRampFill, BackSideHit) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    // A linear ramp from black at 0 to white at 1 returns its input as a grey, so the transparency
    // shows directly which facing value was used.
    m.setRamp("transp", RampKeys{{0.0f, 1.0f}, {grey(0.0f), grey(1.0f)}, {1, 0}});
    m.begin();
    QuilContext& sc = m.context();
    const Vector normal = normalize(Vector(0.3f, -0.2f, 0.9f));
    sc.bumpedNormal = normal;
    // Two perpendicular unit vectors weighted 0.8 and 0.6 give a unit ray direction whose dot
    // product with the normal is 0.8. The facing value is the negative of that: -0.8 on the front,
    // which reads as 0 and gives black, and 0.8 once the normal is negated for the back.
    sc.rayDir = normal * 0.8f + normalize(cross(normal, Vector(1.0f, 0.0f, 0.0f))) * 0.6f;
    for (int back : {0, 1}) {
        SCOPED_TRACE(back);
        sc.backSide = back;
        MayaRampBRDF* bsdf = m.hit(sc);
        ASSERT_NE(bsdf, nullptr);
        // The context is reused by the second pass, so a normal flipped in place would also spoil
        // the back-side case.
        EXPECT_EQ(sc.bumpedNormal, normal);
        expectColorNear(bsdf->transparency, back ? Color(0.8f, 0.8f, 0.8f) : Color());
        // The sampler answers only for the side that was hit; asking for the other side gives
        // null.
        EXPECT_EQ(bsdf->getBRDF(back), static_cast<BRDFSampler*>(bsdf));
        EXPECT_EQ(bsdf->getBRDF(1 - back), nullptr);
        const Vector sideNormal = back ? -normal : normal;
        // The matrix must take the normal of the side that was hit to +z, so on the back it is the
        // negated normal that lands there.
        const Vector local = bsdf->worldToTangent * sideNormal;
        EXPECT_NEAR(local.x, 0.0f, 1e-6f);
        EXPECT_NEAR(local.y, 0.0f, 1e-6f);
        EXPECT_NEAR(local.z, 1.0f, 1e-6f);
        m.release(bsdf);
    }
}

TEST(MtlRampPools, NoSamplerWithoutPoolsAndOnePerThread) {
    // Two threads, so the valid thread indices are 0 and 1.
    RampMaterial m(2);
    ASSERT_TRUE(m.loaded);
    EXPECT_EQ(m.hit(), nullptr);  // before render begin
    // Releasing null must be accepted, even at this point where no pools exist yet.
    m.bsdfs->deleteBSDF(m.context(), nullptr);
    m.begin();
    // A copy, so that the invalid thread index does not stay behind in the host's own context.
    QuilContext outside = m.context();
    // One past the last valid index: the request has to yield null instead of reaching beyond the
    // pools.
    outside.threadIndex = 2;
    EXPECT_EQ(m.hit(outside), nullptr);
    MayaRampBRDF* first = m.hit(m.context(0));
    MayaRampBRDF* second = m.hit(m.context(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    m.release(first, 0);
    // The sampler just released on thread 0 comes back at the next request of that thread, so a
    // returned pointer must not be used after its release.
    EXPECT_EQ(m.hit(m.context(0)), first);  // the free list first
    m.release(first, 0);
    // Each sampler is given back with the context of the thread it was taken on, since the pools
    // are kept per thread.
    m.release(second, 1);
}

TEST(MtlRampFill, VolumeOfTheVolumePlugin) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    ScriptedVolume glass(1.5f);
    m.set("volume", ParamItem::fromPlugin(&glass));
    m.begin();
    MayaRampBRDF* bsdf = m.hit();
    ASSERT_NE(bsdf, nullptr);
    // The sampler hands out the volume interface, not the plugin, so the expected pointer is also
    // obtained through volumeOf.
    EXPECT_EQ(bsdf->getVolume(m.context()), VolumetricInterface::volumeOf(&glass));
    m.release(bsdf);
}

// A light manager with scripted lights, installed in the renderer's sequence data.
struct ScriptedLights {
    // The renderer keeps a plain pointer to the member, so this object has to stay alive and in
    // place for as long as the material is shaded.
    explicit ScriptedLights(RampMaterial& m) { m.renderer().sequence.defaultLightManager = &lights; }
    DefaultGlobalLightManager lights;
};

// Colour input 1 with a white colour ramp: each light adds cos x mean(light) x light. An infinite
// light makes an infinite red and NaN green and blue: the clamp makes them 1 and 0, and the
// colour is then valid, so nothing is reported.
TEST(MtlRampShade, LightAndTracedColourClampedToUnitRange) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    ScriptedLights scripted(m);
    const float inf = std::numeric_limits<float>::infinity();
    scripted.lights.addLight({Vector(0.0f, 0.0f, 1.0f), Color(inf, 0.0f, 0.0f), Color(inf, 0.0f, 0.0f), 1e18f, 1});
    m.setRamp("color", RampKeys{{0.0f}, {grey(1.0f)}, {0}});
    m.set("color_input", ParamItem::fromInt(1));
    // Switches the highlight off, so that the result comes from the colour ramp alone.
    m.set("specularity_tex", ParamItem::fromFloat(0.0f));
    m.begin();
    QuilContext& sc = m.context();
    m.material->shade(sc);
    EXPECT_EQ(sc.mtlResult.color, Color(1.0f, 0.0f, 0.0f));
    // No transparency ramp is set, so the transparency is black and the alpha is full.
    EXPECT_EQ(sc.mtlResult.alpha, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(sc.mtlResult.transparency, Color());
    EXPECT_TRUE(m.host.getLog().getMessages().empty());
}

TEST(MtlRampShade, ShadowRaysGetTransparencyAndBlackAndTheVolumeIsSet) {
    RampMaterial m;
    ASSERT_TRUE(m.loaded);
    ScriptedLights scripted(m);
    // A white light that would brighten the result if the shadow ray were lit like a camera ray.
    scripted.lights.addLight({Vector(0.0f, 0.0f, 1.0f), Color(1, 1, 1), Color(1, 1, 1), 1e18f, 1});
    ScriptedVolume glass(1.5f);
    m.set("volume", ParamItem::fromPlugin(&glass));
    m.setRamp("color", RampKeys{{0.0f}, {grey(0.5f)}, {0}});
    m.setRamp("transp", RampKeys{{0.0f}, {rgb(0.25f, 0.5f, 1.0f)}, {0}});
    m.begin();
    QuilContext& sc = m.context();
    sc.rayFlags = QuilContext::RAY_SHADOW;
    // A colour put there beforehand, so that black afterwards proves shade() wrote it.
    sc.mtlResult.color = Color(0.3f, 0.3f, 0.3f);
    m.material->shade(sc);
    EXPECT_EQ(sc.mtlResult.color, Color());
    EXPECT_EQ(sc.mtlResult.transparency, Color(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(sc.mtlResult.alphaTransparency, Color(0.25f, 0.5f, 1.0f));
    // Alpha is one minus the transparency per channel: 0.25, 0.5 and 1 leave 0.75, 0.5 and 0.
    expectColorNear(sc.mtlResult.alpha, Color(0.75f, 0.5f, 0.0f));
    EXPECT_EQ(sc.hitVolume, VolumetricInterface::volumeOf(&glass));
}

// A bump BRDF without a BSDF interface leaves the hit unshaded: the colour it holds only goes
// through the validity test. Eight threads shade invalid colours at once; the message appears
// once per frame.
TEST(MtlRampShade, InvalidColourIsReportedOncePerFrameAcrossThreads) {
    const int threads = 8;
    RampMaterial m(threads);
    ASSERT_TRUE(m.loaded);
    ConstFloatTexture notABsdf(1.0f);
    m.set("bump_brdf", ParamItem::fromPlugin(&notABsdf));
    m.begin();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Shades 8 x 200 = 1600 invalid colours. The contexts are collected before the first worker
    // starts, so each thread touches only its own one; the mismatches go to an atomic counter and
    // are checked after the joins.
    const auto shadeAll = [&] {
        std::vector<QuilContext*> contexts;
        for (int t = 0; t < threads; ++t) contexts.push_back(&m.context(t));
        std::atomic<int> wrong{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                QuilContext& sc = *contexts[t];
                for (int i = 0; i < 200; ++i) {
                    // Set anew in each round, because shade() replaces the colour with the
                    // corrected one and a second call would find nothing invalid.
                    sc.mtlResult.color = Color(nan, -1.0f, 0.5f);
                    m.material->shade(sc);
                    // NaN and -1 both become 0 while the valid 0.5 stays, so the correction works
                    // per channel, and it happens on every call, reported or not.
                    if (sc.mtlResult.color != Color(0.0f, 0.0f, 0.5f)) ++wrong;
                }
            });
        for (std::thread& w : workers) w.join();
        EXPECT_EQ(wrong.load(), 0);
    };
    // The message carries the values from before the correction, hence nan and -1.
    const std::string text = "Material \"ramp\" produced overbright or invalid color (rgb=nan -1.000000 0.500000).\n";
    // Counts exact matches only, so unrelated log entries do not disturb the result.
    const auto count = [&] {
        int n = 0;
        for (const auto& message : m.host.getLog().getMessages()) n += message.text == text;
        return n;
    };
    shadeAll();
    EXPECT_EQ(count(), 1);
    // Ending the frame and beginning the next one allows the message again. The log is not emptied
    // in between, so the expected total is two.
    m.host.frameEnd();
    m.host.frameBegin(1.0);
    shadeAll();
    EXPECT_EQ(count(), 2);
}

}  // namespace ramp_plugin_test
