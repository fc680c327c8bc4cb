// The mesh light as the renderer finds it: the built library, its parameters and interfaces;
// and the messages of a light without a usable mesh, each of which disables it for the frame.
#include <string>
#include <vector>

#include "MeshLightSupport.h"
#include "qutils/Parameters.h"
#include "lights/area/tests/AreaLightParamNames.h"

namespace {

using namespace meshlighttest;

// Checks the light from outside, as a loaded library, and then its behaviour when the geometry
// parameter is of no use. The first test reads the library's descriptors and asks a created
// plug-in for its interfaces. The others use the in-process light of MeshLightScene, whose log
// they compare with the expected messages before putting the usual queries to the light, which has
// to answer them without a mesh.
TEST(MeshLightPlugin, LibraryDescribesTheLightAndItsParameters) {
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_LightMesh.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "LightMesh");
    EXPECT_STREQ(lib->getLibDescription(), "Mesh light plugin for Quil");
    QuilPluginDesc* desc = host.findPluginDesc("LightMesh");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getPluginID(), 2009040601u);
    const std::vector<std::string> expected = {"subdivs",     "storeWithIrradianceMap", "invisible", "affectReflections",
                                               "noDecay",     "doubleSided",            "lightPortal", "objectID",
                                               "geometry",    "ignoreLightNormals",     "tex",       "use_tex",
                                               "tex_resolution", "cache_tex"};
    // Compares the order as well as the names, so inserting or moving a parameter means changing
    // this list too.
    EXPECT_EQ(areatest::namesAfterIntensity(desc), expected);
    const QuilParameterListDesc* params = desc->getParameterDesc();
    // Looks up the index by name first, then the description. It fits just the parameters that
    // have a help text; the two without one are checked through hasHelp.
    auto help = [&](const char* name) { return std::string(params->getParamDesc(params->findParam(name))->help); };
    EXPECT_EQ(help("cache_tex"),
              "When this is true the texture will be cached at tex_resolution x tex_resolution and this cached "
              "texture will be used to determine the texture color for shadows rays(speeding up light evaluation, "
              "especially for complex procedural textures)");
    EXPECT_EQ(help("tex"), "The light texture");
    EXPECT_EQ(help("use_tex"), "true if the texture should be used");
    EXPECT_EQ(help("tex_resolution"), "The internal texture resolution");
    EXPECT_FALSE(params->getParamDesc(params->findParam("geometry"))->hasHelp);
    EXPECT_FALSE(params->getParamDesc(params->findParam("ignoreLightNormals"))->hasHelp);

    Plugin* light = host.createPlugin("LightMesh");
    ASSERT_NE(light, nullptr);
    for (InterfaceID id : {InterfaceID(0x77C0A07D), InterfaceID(0x77790001), InterfaceID(0x77780005),
                           InterfaceID(0x7776FFFF)}) {
        PluginInterface* part = light->getInterface(id);
        ASSERT_NE(part, nullptr) << std::hex << id;
        EXPECT_EQ(part->getInterfaceID(), id);
        // The same low 32 bits with a higher bit set must find nothing, which shows that the
        // lookup compares the whole ID and does not cut it to 32 bits.
        EXPECT_EQ(light->getInterface((1ULL << 32) | id), nullptr);
    }
    host.deletePlugin(light);
}

// A plug-in that is no mesh source.
class NotAMesh : public PluginBase {};

TEST(MeshLightPlugin, LightWithoutAUsableMeshIsDisabledWithItsMessages) {
    const std::string missing = "\"geometry\" parameter missing for mesh light \"meshLight1\" !\n";
    const std::string invalid = "Invalid geometry source for mesh light \"meshLight1\" !\n";
    const std::string supported = "Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n";
    // Declared ahead of the loop so that it outlives each scene whose light points to it.
    NotAMesh notAMesh;
    struct Case {
        const char* what;
        PluginBase* geometry;
        std::vector<std::string> messages;
    } cases[] = {{"no geometry", nullptr, {missing}}, {"no mesh interface", &notAMesh, {invalid, supported}}};
    for (const Case& c : cases) {
        // A new scene for each case starts with an empty log, so the messages compared belong to
        // this case.
        MeshLightScene scene;
        // Without a geometry the parameter is left unset, not set to null.
        if (c.geometry) scene.set("geometry", ParamItem::fromPlugin(c.geometry));
        // A working light would answer 2 x 2 = 4 photons, so the 0 below comes from the light
        // being disabled.
        scene.set("photonSubdivs", ParamItem::fromInt(2));
        scene.begin();
        EXPECT_EQ(scene.messages(), c.messages) << c.what;
        QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, 0), Vector(0, 0, 1));
        sc.renderer = &scene.renderer();
        EXPECT_EQ(scene.lightPart()->newLightSampler(sc), nullptr) << c.what;
        EXPECT_EQ(scene.lightPart()->getNumPhotons(), 0) << c.what;
        EXPECT_EQ(scene.light->getRTLightData(), nullptr) << c.what;
        EXPECT_EQ(scene.light->renderInstance(), nullptr) << c.what;
        // Teardown has to work without a render instance too. It also clears begun, so the
        // destructor does not repeat it.
        scene.end();
    }
}

TEST(MeshLightPlugin, MessagesNeedALog) {
    MeshLightScene scene;
    // Has to happen before begin(), where the missing geometry would be reported. The light must
    // then get through the frame without a callback to write to.
    scene.sequence().progress = nullptr;
    scene.begin();
    EXPECT_TRUE(scene.messages().empty());
    EXPECT_EQ(scene.lightPart()->getNumPhotons(), 0);
}

}  // namespace
