// The fog plug-in as the core meets it: its listing, interfaces, frame preparation and volumes.
#include "core/tests/CommandOutput.h"
#include "framework/plugin/PluginDesc.h"
#include "volumes/fog/FogShadeData.h"
#include "volumes/fog/tests/FogTestSupport.h"

namespace fogtest {
namespace {

// Runs the built tool and returns what it prints. env -u takes QUIL_PLUGINS_x86 out of the child's
// environment, so the listing does not depend on its value in the shell that starts the test. The
// name is appended unquoted, so it has to be a plain word.
std::string runDescdump(const char* plugin) {
    return quiltest::commandOutput(
        std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ") + plugin);
}

TEST(EnvironmentFogPlugin, ListsItsParameters) {
    // The whole output is compared as one text, so a change to a parameter's name, order, type,
    // default or description has to be repeated here.
    EXPECT_EQ(runDescdump("EnvironmentFog"),
              "Parameters for plugin 'EnvironmentFog'\n"
              "  gizmos: plugin, unlimited list, List of gizmos\n"
              "  emission: color = Color(0, 0, 0), Fog emission color\n"
              "  emission_tex: acolor texture, Fog emission texture\n"
              "  emission_mult: float = 1, Fog emission multiplier\n"
              "  emission_mult_tex: float texture, Fog emission texture multiplier\n"
              "  color: color = Color(0, 0, 0), Fog color\n"
              "  color_tex: acolor texture, Fog texture\n"
              "  distance: float = 10, Distance between fog particles\n"
              "  density: float = 1, Fog density\n"
              "  density_tex: float texture, Texture for fog density\n"
              "  use_height: bool = true, Whether or not the height should be taken into account.\n"
              "  height: float = 100, Fog starting point along the Z-axis.\n"
              "  subdivs: integer = 8, Fog subdivision\n"
              "  affect_background: bool = false, Affect background\n"
              "  yup: bool = false, if true, y is the up axis, not z\n"
              "  fade_out_mode: integer = 0, fade out mode 0: multiply, 1: substract\n"
              "  fade_out_radius: float = 0, fade out effect for the edges\n"
              "  per_object_fade_out_radius: bool = false, fade out effect for the edges per object\n"
              "  use_fade_out_tex: bool = true, True if the fade_out_tex should be used for fade out computation.\n"
              "  fade_out_tex: float texture, If use_fade_out_tex is true and this is specified, it will override "
              "the default fade out computation.\n"
              "  edge_fade_out: float = 0, Used with the fade_out_tex, mimics Maya fluid's edge dropoff attribute\n"
              "  fade_out_type: integer = 0, 0 - used for the gradients and the grid falloff(fadeout);1 - used for "
              "the sphere, cone and double cone types;2 - used for the cube type, the computations are done in the "
              "TexMayaFluidProcedural plug-in;\n"
              "  scatter_gi: bool = false, Scatter global illumination\n"
              "  scatter_bounces: integer = 8, Number of GI bounces calculated inside the fog\n"
              "  simplify_gi: bool = false, Simplify global illumination\n"
              "  step_size: float = 1, Size of one step through the volume\n"
              "  max_steps: integer = 1000, Maximum number of steps through the volume\n"
              "  tex_samples: integer = 4, Number of texture samples for each step through the volume\n"
              "  cutoff_threshold: float = 0.001, Controls when the raymarcher will stop traversing the volume.\n"
              "  light_mode: integer = 1, light mode 0: no lights, 1: Use per-gizmo lights, 2: Override per-gizmo "
              "lights, 3: Intersect with per-gizmo lights, 4: Add to per-gizmo lights\n"
              "  lights: plugin, unlimited list\n"
              "  use_shade_instance: bool = false, True if the shade instance should be used when sampling "
              "textures.\n");
    EXPECT_EQ(runDescdump("EnvFogMeshGizmo"),
              "Parameters for plugin 'EnvFogMeshGizmo'\n"
              "  transform: transform\n"
              "  geometry: plugin\n"
              "  lights: plugin, unlimited list\n"
              "  fade_out_radius: float = 0, fade out effect for the edges\n");
}

TEST(EnvironmentFogPlugin, DescriptorsAndInterfaces) {
    FogScene s;
    PluginLibDesc* lib = s.host.loadLibrary(QUIL_PLUGIN_DIR "/quil_VolumeEnvironmentFog.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "EnvironmentFog");
    EXPECT_STREQ(lib->getLibDescription(), "Environment plugin for Quil");
    // With a null argument the call still returns the number of descriptions: the fog and its mesh
    // gizmo.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), 2);
    struct Case {
        const char* name;
        uint64_t id;
        // For the gizmo this is the same number as its plug-in id. For the fog the two differ, and
        // its plug-in id 2010030101 is among the ids refused below.
        InterfaceID own;
    };
    for (const Case& c : {Case{"EnvironmentFog", 2010030101, 0x2005072410ULL}, Case{"EnvFogMeshGizmo", 2010030102, 2010030102}}) {
        QuilPluginDesc* desc = s.host.findPluginDesc(c.name);
        ASSERT_NE(desc, nullptr) << c.name;
        EXPECT_EQ(desc->getPluginID(), c.id);
        EXPECT_TRUE(desc->supportsInterface(c.own));
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
        // Ids are compared beyond 32 bits: the third one agrees with the supported 0x7776FFFF in
        // its low 32 bits only and must still be refused.
        for (InterfaceID other : {InterfaceID(0x77780005), InterfaceID(2010030101), InterfaceID((1ULL << 32) | 0x7776FFFF), InterfaceID(0)})
            EXPECT_FALSE(desc->supportsInterface(other)) << c.name << " " << other;
    }
    PluginInterface* volumetric = s.fogPlugin->getInterface(0x2005072410ULL);
    ASSERT_NE(volumetric, nullptr);
    EXPECT_STREQ(volumetric->getInterfaceName(), "EXT_VOLUMETRIC");
    EXPECT_STREQ(s.fogPlugin->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");
    // 0x2005072410 cut to its low 32 bits must find nothing.
    EXPECT_EQ(s.fogPlugin->getInterface(0x05072410), nullptr);
    Plugin* gizmo = s.host.createPlugin("EnvFogMeshGizmo");
    ASSERT_NE(gizmoOf(gizmo), nullptr);
    // This interface has no name, so code that prints interface names must allow for null.
    EXPECT_EQ(gizmoOf(gizmo)->getInterfaceName(), nullptr);
}

TEST(EnvironmentFogPlugin, DistanceAndDensityGiveTheExtinction) {
    struct Case {
        float distance, density;
        bool densityTexture;
        float extinction;
    };
    // Extinction is density / distance: 3 / 4 = 0.75. A distance of 0 or below counts as 1e-6, so
    // density 2 gives 2e6 instead of a division by 0. With a density texture it is 1 / distance =
    // 0.25: neither the parameter 3 nor the texture's 0.5 enters here, as the marches read the
    // texture themselves.
    for (const Case& c : {Case{10.0f, 1.0f, false, 0.1f}, Case{4.0f, 3.0f, false, 0.75f}, Case{0.0f, 2.0f, false, 2e6f},
                          Case{-5.0f, 1.0f, false, 1e6f}, Case{4.0f, 3.0f, true, 0.25f}}) {
        FogScene s;
        FloatTexture density(0.5f);
        s.set("distance", ParamItem::fromFloat(c.distance));
        s.set("density", ParamItem::fromFloat(c.density));
        if (c.densityTexture) s.set("density_tex", ParamItem::fromPlugin(&density));
        // Extinction is worked out from the parameters as the frame begins, so they have to be set
        // before this call.
        s.begin();
        // The tolerance is relative, since the expected values run from 0.1 to 2e6.
        EXPECT_NEAR(s.params().extinction, c.extinction, c.extinction * 1e-6f) << c.distance << " " << c.density;
        if (c.distance <= 0.0f) {
            EXPECT_EQ(s.params().distance, 1e-6f);
        }
    }
}

TEST(EnvironmentFogPlugin, LightTableIsMadeOnceAtTheFirstFrame) {
    // Declared outside the blocks so that the lights outlive the scenes that list them.
    TestLight l1, l2;
    {
        FogScene s;  // mode 0: empty, whatever "lights" lists
        s.set("light_mode", ParamItem::fromInt(0));
        s.set("lights", ParamItem::list({ParamItem::fromPlugin(&l1)}));
        s.begin();
        // A table with no entries is not the same as no table: mode 0 gives the first, a missing
        // "lights" list the null pointer of the next block.
        ASSERT_NE(s.params().lights, nullptr);
        EXPECT_EQ(s.params().lights->count(), 0);
    }
    {
        FogScene s;  // no "lights": no table, and the shade data lists none
        s.begin();
        EXPECT_EQ(s.params().lights, nullptr);
        PluginBase* shadeData = const_cast<fog::FogShadeData*>(&s.params().shadeData);
        // The cast is unchecked, so the id asked for has to be the one that belongs to the type
        // cast to.
        auto* list = static_cast<LightListInterface*>(shadeData->getInterface(0x7792B1E4));
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->getInterfaceName(), "EXT_LIGHT_LIST");
        // The interface is there even without lights, so a caller has to check the list it
        // returns, not only the interface.
        EXPECT_EQ(list->getLightList(), nullptr);
        auto* defaults = static_cast<DefaultQuilShadeData*>(shadeData->getInterface(0xFFFF0002));
        ASSERT_NE(defaults, nullptr);
        EXPECT_EQ(defaults->getNodeValue(0), 0);
        EXPECT_EQ(defaults->getPrimaryVisibility(0), 1);
    }
    {
        FogScene s;  // lights, with an entry that is no light; a later frame keeps the table
        s.set("lights", ParamItem::list({ParamItem::fromPlugin(&l1), ParamItem::fromPlugin(nullptr),
                                         ParamItem::fromPlugin(&l2)}));
        s.begin();
        const fog::LightTable* table = s.params().lights;
        ASSERT_NE(table, nullptr);
        // The null entry keeps its place, so the table's indices match those of the "lights"
        // parameter.
        ASSERT_EQ(table->count(), 3);
        EXPECT_EQ((*table)[0], static_cast<PluginInterface*>(&l1));
        EXPECT_EQ((*table)[1], nullptr);
        EXPECT_EQ((*table)[2], static_cast<PluginInterface*>(&l2));
        const auto* list = static_cast<const NodeLightList*>(
            static_cast<LightListInterface*>(const_cast<fog::FogShadeData&>(s.params().shadeData).getInterface(0x7792B1E4))
                ->getLightList());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 3);
        // The parameter is emptied and a new frame begun, yet the table keeps its address and its
        // three entries. The count is checked too, because a table refilled in place would pass
        // the comparison of addresses.
        s.set("lights", ParamItem::list({}));
        s.host.frameEnd();
        s.host.frameBegin(1.0);
        EXPECT_EQ(s.params().lights, table);
        EXPECT_EQ(s.params().lights->count(), 3);
    }
}

TEST(EnvironmentFogPlugin, VolumesReportScaleAndMaximumIntensity) {
    FogScene s;
    s.set("color", ParamItem::fromColor(Color(0.2f, 0.5f, 0.1f)));
    s.set("emission", ParamItem::fromColor(Color(1.0f, 2.0f, 0.0f)));
    s.set("emission_mult", ParamItem::fromFloat(0.5f));
    s.begin();
    auto* volumetric = static_cast<VolumetricInterface*>(s.fogPlugin->getInterface(VolumetricInterface::ID));
    // A volume from newVolume is the caller's to hand back to deleteVolume. Made without an owner,
    // it must report the same values as the fog's own volume.
    QuilVolume* owned = volumetric->newVolume(nullptr);
    ASSERT_NE(owned, nullptr);
    for (QuilVolume* v : {s.volume(), owned}) {
        // The largest component of the fog colour or of the multiplied emission: the colour
        // reaches 0.5, the emission 2.0 x 0.5 = 1.0. The two are not added, which would give 1.5
        // in green.
        EXPECT_FLOAT_EQ(v->getMaxTransmittance(s.rc()), 1.0f);
        EXPECT_EQ(v->getIOR(s.rc()), 1.0f);
    }
    volumetric->deleteVolume(owned);
    // Null is a permitted argument, so callers need no check of their own.
    volumetric->deleteVolume(nullptr);
    volumetric->deleteVolume(s.volume());  // the fog's own volume is not the caller's to free
}

}  // namespace
}  // namespace fogtest
