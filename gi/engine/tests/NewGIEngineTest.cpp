// quil_NewGI as the host and descdump see it: its export and listing, the mode it picks from
// the core's GI-mode record, the renderer it installs, and a frame rendered through the host.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/tests/CommandOutput.h"
#include "gi/engine/NewGIRenderer.h"
#include "qutils/GISettingsRecords.h"
#include "qutils/ImageOutput.h"
#include "qutils/LayeredBSDF.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

constexpr const char* libraryPath = QUIL_PLUGIN_DIR "/quil_NewGI.so";
// Compared with the whole captured output, so the text and its newline must match the renderer's
// message exactly.
constexpr const char* warning = "Warning: Cannot obtain a photon light manager, the rendering will fail!\n";

// A host of its own for each test or case, with the library loaded and the plug-in created. The
// constructor only records failures, because gtest's ASSERT macros can't be used in one; tests
// check loaded or plugin before going on.
struct Engine {
    Engine() {
        library = host.loadLibrary(libraryPath);
        loaded = library != nullptr;
        plugin = host.createPlugin("NewGI");
    }
    QuilSequenceData& sequence() { return host.getRenderer().sequence; }
    // The renderer the plug-in installed (the library's own object: read, never made, here).
    NewGIRenderer* renderer() { return static_cast<NewGIRenderer*>(sequence().globalLightManager); }

    SceneHost host;
    PluginLibDesc* library = nullptr;
    bool loaded = false;
    Plugin* plugin = nullptr;
};

TEST(NewGIEngine, LibraryExportsOnlyGetLibDescAndListsNewGI) {
    // The whole set is compared, so any further symbol that becomes visible in the library fails
    // here.
    EXPECT_EQ(quiltest::definedDynamicSymbols(libraryPath), std::set<std::string>{"getLibDesc"});
    Engine engine;
    ASSERT_TRUE(engine.loaded);
    QuilPluginDesc* desc = engine.host.findPluginDesc("NewGI");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getPluginID(), 2007062701u);
    EXPECT_EQ(engine.host.findPluginDesc(uint64_t(2007062701)), desc);
    EXPECT_TRUE(desc->supportsInterface(0x77770010));
    EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
    // Interface IDs are compared in all 64 bits: the same low half with bit 32 set must be
    // refused, which a comparison cut to 32 bits would miss.
    EXPECT_FALSE(desc->supportsInterface(0x77770010ull | (1ull << 32)));
    EXPECT_FALSE(desc->supportsInterface(0x77770020));

    // The variable is removed from the command's environment so that a setting on the developer's
    // machine can't influence the output.
    const std::string descdump = "env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ";
    // The heading alone is expected: the plug-in lists no parameters.
    EXPECT_EQ(quiltest::commandOutput(descdump + "NewGI"), "Parameters for plugin 'NewGI'\n");
    // Both libraries are named "Settings"; their plug-in IDs differ.
    const std::string list = quiltest::commandOutput(descdump + "-list 2>&1");
    // The command sends stderr to stdout, so the search for "Duplicate" below covers both streams.
    EXPECT_NE(list.find("Plugin: 'NewGI'\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Plugin: 'SettingsCamera'\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("Duplicate"), std::string::npos) << list;
    // Loaded into the host that already holds the engine's library, so two libraries of the same
    // name have to coexist there.
    PluginLibDesc* settings = engine.host.loadLibrary(QUIL_PLUGIN_DIR "/quil_Settings.so");
    ASSERT_NE(settings, nullptr);
    EXPECT_STREQ(settings->getLibName(), "Settings");
    EXPECT_STREQ(engine.library->getLibName(), "Settings");
    EXPECT_STREQ(engine.library->getLibDescription(), "Settings for Quil");
    // Comes last so that messages from either load are included; each one fails the test and shows
    // its text.
    for (const auto& m : engine.host.getLog().getMessages()) ADD_FAILURE() << m.text;
}

TEST(NewGIEngine, ModeComesFromTheGIModeRecord) {
    struct Case {
        bool record;
        int code;
        int mode;
    };
    // Codes 1 and 2 select modes 2 and 3. No record, code 0 and codes outside that range, such as
    // 3 and -1, all give mode 1.
    const Case cases[] = {{false, 0, 1}, {true, 1, 2}, {true, 2, 3}, {true, 0, 1}, {true, 3, 1}, {true, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Engine engine;
        ASSERT_NE(engine.plugin, nullptr);
        GIModeRecord record(c.code);
        // The record has to be in place before renderBegin, after which the mode is checked.
        if (c.record) engine.sequence().addInterface(&record, 0);
        engine.host.renderBegin();
        EXPECT_EQ(engine.sequence().rendererKind, 2);
        ASSERT_NE(engine.renderer(), nullptr);
        EXPECT_EQ(engine.renderer()->mode, c.mode);
        engine.host.renderEnd();
        // The record is declared after the engine and so is destroyed first; it is taken out here
        // so that the sequence doesn't keep a pointer to it. The case without a record makes this
        // call too.
        engine.sequence().removeInterface(&record);
    }
}

TEST(NewGIEngine, AnswersItsInterfacesAndTheClosingQueries) {
    Engine engine;
    ASSERT_NE(engine.plugin, nullptr);
    EXPECT_NE(PluginBase::getInterface(engine.plugin, 0x77770010), nullptr);
    EXPECT_NE(PluginBase::getInterface(engine.plugin, 0x7776FFFF), nullptr);
    EXPECT_EQ(PluginBase::getInterface(engine.plugin, 0x77770010ull | (1ull << 32)), nullptr);
    EXPECT_EQ(PluginBase::getInterface(engine.plugin, 0x7776FFFFull | (2ull << 32)), nullptr);

    engine.host.renderBegin();
    QuilGlobalLightManager* manager = engine.sequence().globalLightManager;
    ASSERT_NE(manager, nullptr);
    // The contexts differ in thread index and ray flags, yet must get the same answers: these
    // queries return constants that depend on neither.
    QuilContext plain, other;
    other.threadIndex = 3;
    other.rayFlags = 0x4010001;
    LayeredBSDF brdf;
    for (QuilContext* sc : {&plain, &other}) {
        EXPECT_EQ(manager->eval(*sc, brdf), Color());
        EXPECT_EQ(manager->getDiffuseLighting(*sc), Color(1.0f / 255, 1.0f / 255, 1.0f / 255));
        EXPECT_EQ(manager->weightsLightSamples(*sc), 0);
        EXPECT_EQ(manager->getLightMultiplier(*sc), Color(1.0f, 1.0f, 1.0f));
    }
    engine.host.renderEnd();
}

TEST(NewGIEngine, RendersASceneWithoutLightsBlackWarningWithoutPhotonManager) {
    struct Case {
        int code;  // the GI-mode record's
        int photonManager;
        bool warns;
        bool storeKept;
    };
    // Only codes 1 and 2 warn when there is no photon manager, and offering one silences code 2.
    // Code 1 is the one case that ends without an image store.
    const Case cases[] = {{0, 0, false, true}, {1, 0, true, false}, {2, 0, true, true}, {2, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Engine engine;
        ASSERT_NE(engine.plugin, nullptr);
        GIModeRecord record(c.code);
        engine.sequence().addInterface(&record, 0);
        DefaultGlobalLightManager lights;
        lights.offersPhotonManager = c.photonManager;
        engine.sequence().defaultLightManager = &lights;
        // With two threads the exact write count below also shows that no sample is lost or
        // written twice when the work is shared.
        engine.host.getRenderer().setThreadCount(2);
        engine.host.getRenderer().frame.region = {0, 0, 8, 4};
        StandInImageBuffer image;
        image.resize(8, 4);
        // The grey fill lets the final check tell pixels rendered black from pixels never touched.
        // It is also the first write in the expected total of 1 + 3200 + 32 = 3233.
        image.setRect(0, 0, 8, 4, Color(0.5f, 0.5f, 0.5f), Color());
        engine.sequence().outputImage = &image;

        engine.host.renderBegin();
        engine.host.frameBegin(0.0);
        // Capture covers renderFrame alone, so the warning has to appear there and not in
        // renderBegin or frameBegin.
        testing::internal::CaptureStdout();
        engine.host.renderFrame();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warns ? warning : "");
        engine.host.frameEnd();

        // Read after frameEnd but before renderEnd, while the renderer is still installed.
        NewGIRenderer* renderer = engine.renderer();
        EXPECT_EQ(renderer->getNumLights(), 0);
        EXPECT_EQ(renderer->getImageStore() != nullptr, c.storeKept);
        const int* state = engine.sequence().replacementImageState;
        EXPECT_TRUE(state[0] == 100 && state[1] == 0 && state[2] == 1 && state[3] == 1);
        // The test's own write, one per sample and each pixel's final value.
        EXPECT_EQ(image.writeCount(), 1 + 8 * 4 * 100 + 8 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(image.pixel(x, y), Color()) << x << ", " << y;
        engine.host.renderEnd();
        engine.sequence().removeInterface(&record);
    }
}

}  // namespace
