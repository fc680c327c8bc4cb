// quil_BRDFSSS2 as the renderer and the listing tool see it: exports, descriptor, interfaces,
// the exact parameter listing, the light map's registration and settings record, and the
// frame's units and Fresnel values.
#include <set>
#include <string>

#include "SSSScene.h"
#include "core/tests/CommandOutput.h"

namespace {

using namespace QUtils;
using quiltest::SSSMaterial;

// Goes from the outside in: the symbols of the shared object, then the library descriptor through
// a bare host, then the interfaces of a material made from the plug-in.
TEST(SSSLibrary, ExportsDescriptorAndInterfaces) {
    // The whole set is compared, so one more exported symbol fails the test as surely as a missing
    // getLibDesc.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_BRDFSSS2.so"), std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFSSS2.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "BRDFSSS Plug-ins");
    EXPECT_STREQ(lib->getLibDescription(), "BRDFSSS2 and BRDFSSS2Complex plug-ins.");
    EXPECT_EQ(host.findPluginDesc("BRDFSSS2")->getPluginID(), 2008100201u);

    SSSMaterial m;
    ASSERT_TRUE(m.loaded);
    EXPECT_STREQ(m.plugin->getInterface(0x77770020)->getInterfaceName(), "EXT_BSDF");
    EXPECT_STREQ(m.plugin->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");
    // An ID the plug-in does not implement has to give null, not some other interface.
    EXPECT_EQ(m.plugin->getInterface(0x77C0A07E), nullptr);
}

// Runs the listing tool as its own process and compares its output byte for byte, so the order,
// types, defaults and help texts of the parameters are all pinned.
TEST(SSSLibrary, ParameterListing) {
    // env -u drops the variable for the child process, so the listing cannot depend on what the
    // caller's shell has set.
    const std::string listing = quiltest::commandOutput(
        "env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " BRDFSSS2");
    EXPECT_EQ(listing,
              "Parameters for plugin 'BRDFSSS2'\n"
              "  prepass_rate: integer = -1, Sampling density for the illumination map\n"
              "  interpolation_accuracy: float = 1, Interpolation accuracy for the illumination map; normally 1.0 "
              "is fine.\n"
              "  scale: float = 1, Values below 1.0 will make the object look as if it is bigger. Values above 1.0 "
              "will make it look as if it is smaller\n"
              "  ior: float = 1.5\n"
              "  diffuse_reflectance: acolor texture = AColor(0.81, 0.81, 0.69, 1)\n"
              "  scatter_radius: acolor texture = AColor(0.92, 0.52, 0.175, 1), This is measured in centimeters\n"
              "  scatter_radius_mult: float texture = 2, The scatter radius will be multiplied by this number\n"
              "  subdivs: integer = 8\n"
              "  phase_function: float = 0\n"
              "  single_scatter: integer = 1\n"
              "  front_scatter: bool = true\n"
              "  back_scatter: bool = true\n"
              "  scatter_gi: bool = false\n"
              "  prepass_lod_threshold: float = 4\n"
              "  prepass_blur: float = 1.2\n");
}

TEST(SSSLightMap, RegisteredWithTheSettingsRecordWhenScattering) {
    SSSMaterial m(3);
    m.set("prepass_rate", ParamItem::fromInt(-2));
    m.set("interpolation_accuracy", ParamItem::fromFloat(2.5f));
    m.begin();
    const SSSLightMap& map = m.profile().lightMap;
    EXPECT_EQ(map.mapIndex, 0);
    EXPECT_EQ(map.rate, -2);
    EXPECT_EQ(map.threads, 3);
    EXPECT_FLOAT_EQ(map.accuracy, 2.5f);
    // begin() only registers the map; the object that getMap(0) returns is made here.
    m.registry.createMaps();
    auto* made = dynamic_cast<DefaultIrradianceMap*>(m.registry.getMap(0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getNumThreads(), 3);
    // Words 0 to 3 of the record are read as floats and the rest as integers, hence ints[i - 4].
    // The rate of -2 lands in words 13 and 14, while the accuracy of 2.5 appears in none and stays
    // on the light map. The 18 integers reach word 21, so a longer record needs a longer table.
    const IrradianceMapSettings& s = made->getSettings();
    const float floats[4] = {0.4f, 100.0f, 0.0f, 0.8f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.getFloat(i), floats[i]) << i;
    const int ints[18] = {0, 1, 15, 1, 0, 0, 0, 0, 1, -2, -2, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 4; i < IrradianceMapSettings::numWords; ++i) EXPECT_EQ(s.getInt(i), ints[i - 4]) << i;
}

// Both switches have to be off: the pre-pass tests turn off back scattering alone and still get a
// map.
TEST(SSSLightMap, NotRegisteredWithoutFrontOrBackScattering) {
    SSSMaterial m;
    m.set("front_scatter", ParamItem::fromBool(false));
    m.set("back_scatter", ParamItem::fromBool(false));
    m.begin();
    EXPECT_EQ(m.profile().lightMap.mapIndex, -1);
    EXPECT_EQ(m.registry.getNumOwners(), 0);
}

// Centimetres per scene unit: 100 without a units record, 100 metersScale with one, over scale
// (ignored at or below 1e-5).
TEST(SSSProfile, UnitsFactor) {
    // For example, 0.0254 m per unit gives 100 x 0.0254 = 2.54, and 0.01 m with scale 0.5 gives 1
    // / 0.5 = 2.
    struct Case {
        double metersScale;  // 0: no units record
        float scale, factor;
    } cases[] = {{0.0, 1.0f, 100.0f}, {0.01, 1.0f, 1.0f}, {0.0254, 1.0f, 2.54f},
                 {0.0, 2.0f, 50.0f},  {0.01, 0.5f, 2.0f}, {0.0, 1e-6f, 100.0f}};
    for (const Case& c : cases) {
        SSSMaterial m;
        if (c.metersScale > 0.0) m.setMetersScale(c.metersScale);
        m.set("scale", ParamItem::fromFloat(c.scale));
        m.begin();
        EXPECT_FLOAT_EQ(m.material().getUnitsFactor(), c.factor) << c.metersScale << " " << c.scale;
        // The reciprocal takes centimetres to scene units: at factor 100 the default red radius,
        // 0.92 x 2 cm, becomes 0.0184.
        EXPECT_FLOAT_EQ(m.profile().unitScale.g, 1.0f / c.factor);
    }
}

TEST(SSSProfile, FresnelValues) {
    SSSMaterial m;
    m.set("phase_function", ParamItem::fromFloat(0.25f));
    m.begin();
    // eta = 1.5 by hand: Fdr = -1.4399/2.25 + 0.7099/1.5 + 0.6681 + 0.0954.
    EXPECT_NEAR(m.profile().fdr, 0.5968111f, 1e-6f);
    // A = (1 + Fdr) / (1 - Fdr) = 1.5968111 / 0.4031889.
    EXPECT_NEAR(m.profile().fresnelA, 3.9604542f, 1e-5f);
    // The 0.75 is 1 - phase_function, here 1 - 0.25.
    EXPECT_NEAR(m.profile().singleScatterFresnel, 2.0f * 0.0641043f * 0.75f, 1e-6f);
    // Below 1 another polynomial applies: -0.4399 + 0.7099/0.8 - 0.3319/0.64 + 0.0636/0.512 =
    // 0.0531. The one used for 1.5 would give about -0.6 here.
    EXPECT_NEAR(SSSPrepassMap::diffuseFresnel(0.8f), 0.0531f, 1e-6f);
    EXPECT_FLOAT_EQ(SSSPrepassMap::singleScatterFresnel0(1.0f), 0.07385602593421936f);
}

}  // namespace
