// The test area light as the renderer uses it: loaded from its library, listed with the base
// parameters its flags ask for, and answering the base's interfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qutils/SceneHost.h"
#include "lights/area/tests/AreaLightParamNames.h"

namespace {

using namespace QUtils;

// The list after "intensity_tex" is compared whole, so a missing, extra or reordered row fails.
// Each of the three lights differs from the others in one optional row between "affectReflections"
// and "objectID".
TEST(AreaLightPlugin, BaseParametersFollowTheFlags) {
    SceneHost host;
    ASSERT_EQ(host.loadFolder(QUIL_TEST_PLUGIN_DIR "/area"), 1);
    const std::vector<std::string> head = {"subdivs", "storeWithIrradianceMap", "invisible", "affectReflections"};
    const struct {
        const char* name;
        const char* optional;
    } cases[] = {{"TestAreaLight1", "noDecay"}, {"TestAreaLight2", "lightPortal"}, {"TestAreaLight4", "doubleSided"}};
    for (const auto& c : cases) {
        QuilPluginDesc* desc = host.findPluginDesc(c.name);
        ASSERT_NE(desc, nullptr) << c.name;
        std::vector<std::string> expected = head;
        expected.push_back(c.optional);
        expected.push_back("objectID");
        expected.push_back("size");
        expected.push_back("transparency");
        EXPECT_EQ(areatest::namesAfterIntensity(desc), expected) << c.name;
        // The expected list above leaves "units" out, so a light that passes both checks has
        // registered it before "intensity_tex". A negative index means the name was not found.
        EXPECT_GE(desc->getParameterDesc()->findParam("units"), 0);
    }
    const QuilParameterListDesc* params = host.findPluginDesc("TestAreaLight2")->getParameterDesc();
    EXPECT_EQ(params->getParamDesc(params->findParam("lightPortal"))->help,
              "Specifies if the light is a portal light (0 - normal light, 1 - portal light, 2 - simple portal light)");
    EXPECT_EQ(params->getParamDesc(params->findParam("affectReflections"))->help,
              "true if the light appears in reflections and false otherwise");
    // A row without help is told by its flag, not by comparing the text.
    EXPECT_FALSE(params->getParamDesc(params->findParam("subdivs"))->hasHelp);
}

TEST(AreaLightPlugin, AnswersTheBaseInterfaces) {
    SceneHost host;
    ASSERT_EQ(host.loadFolder(QUIL_TEST_PLUGIN_DIR "/area"), 1);
    Plugin* light = host.createPlugin("TestAreaLight4");
    ASSERT_NE(light, nullptr);
    // Each part is asked for its own ID below, because a non-null pointer alone would not show
    // that the right base of the light was returned.
    PluginInterface* geom = light->getInterface(0x77790001);
    PluginInterface* lightPart = light->getInterface(0x77780005);
    PluginInterface* plugin = light->getInterface(0x7776FFFF);
    ASSERT_NE(geom, nullptr);
    ASSERT_NE(lightPart, nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(geom->getInterfaceID(), 0x77790001u);
    EXPECT_EQ(lightPart->getInterfaceID(), 0x77780005u);
    EXPECT_EQ(plugin->getInterfaceID(), 0x7776FFFFu);
    // The low 32 bits equal the geometry ID asked for above. The null answer shows that the whole
    // 64-bit ID is compared: cut to 32 bits, it would match.
    EXPECT_EQ(light->getInterface((1ULL << 32) | 0x77790001), nullptr);
    // The host created the light and deletes it. The three interface pointers are parts of the
    // same object and must not be used after this.
    host.deletePlugin(light);
}

}  // namespace
