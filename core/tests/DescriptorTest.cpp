// Descriptors, the library descriptor and the renderer plug-in base, in-process and through
// the fixture libraries loaded like the renderer loads them.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/CommandOutput.h"
#include "framework/plugin/PluginDesc.h"
#include "framework/plugin/QuilPlugin.h"
#include "platform/os/DynamicLibrary.h"
#include "qutils/SceneHost.h"

using namespace QUtils;
using quiltest::definedDynamicSymbols;

namespace {

// The lowest bit of an ID's upper half. Combined with a known ID it leaves the low 32 bits
// unchanged, so a comparison cut to 32 bits would wrongly match.
constexpr InterfaceID highWordOne = 1ull << 32;

// Records the calls a descriptor makes on its host.
class RecordingHost : public QuilPluginHost {
public:
    void addPluginDesc(QuilPluginDesc* desc) override { calls.push_back("add " + std::string(desc->getName())); }
    void removePluginDesc(QuilPluginDesc* desc) override { calls.push_back("remove " + std::string(desc->getName())); }
    // Records index and name only, which is enough to check the order of registration; the answer
    // 1 accepts every parameter.
    int registerParam(QuilPluginDesc*, int index, const char* name, int, int, const char*) override {
        calls.push_back("param " + std::to_string(index) + " " + name);
        return 1;
    }
    std::vector<std::string> calls;
};

class LocalPlugin : public QuilPlugin {
public:
    explicit LocalPlugin(QuilPluginDesc* desc) : QuilPlugin(desc) {}
};

// Collects the names of enumerated descriptors; answers 0 at the stop-th one.
class NameCollector : public EnumPluginDescCallback {
public:
    explicit NameCollector(int stopAt = 0) : stopAt(stopAt) {}
    int operator()(PluginDesc* desc) override {
        names.push_back(desc->getName());
        // The name is stored before the count is compared, so the descriptor that stops the
        // enumeration is in names too. The count is at least 1 here, so the default stopAt of 0
        // never stops.
        return int(names.size()) != stopAt;
    }
    std::vector<std::string> names;
    int stopAt;
};

class LocalLibDesc : public LibDesc {
public:
    const char* getLibName() override { return "local"; }
    const char* getLibDescription() override { return "in-process"; }
};

// Descriptors that are locals of a test must not stay on this program's list: destroying a
// library descriptor frees the list.
void forgetLocalDescriptors() { LocalLibDesc list; }

TEST(LibDesc, EnumeratesInReverseOrderOfConstructionAndStops) {
    // Held by pointer so that the test can destroy it while the descriptors made below still
    // exist.
    auto lib = std::make_unique<LocalLibDesc>();
    // The checks below expect exactly C, B and A, which holds only if no earlier test left
    // descriptors on the list; that is why the other tests with local descriptors call
    // forgetLocalDescriptors.
    int before = LibDesc::descriptorCount();
    // Without a callback the call just counts.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), before);
    {
        UserPluginDesc<LocalPlugin> a(1, "A", nullptr), b(2, "B", nullptr), c(3, "C", nullptr);
        NameCollector all;
        EXPECT_EQ(lib->enumPluginDescs(&all), 3);
        EXPECT_EQ(all.names, (std::vector<std::string>{"C", "B", "A"}));

        NameCollector stopAtSecond(2);
        // The descriptor at which the callback answers 0 is counted as well, so stopping at the
        // second gives 2 and not 1.
        EXPECT_EQ(lib->enumPluginDescs(&stopAtSecond), 2);
        EXPECT_EQ(stopAtSecond.names, (std::vector<std::string>{"C", "B"}));
        EXPECT_EQ(lib->enumPluginDescs(nullptr), before + 3);
        lib.reset();  // frees the list before the descriptors go
    }
    EXPECT_EQ(*LibDesc::descriptorList(), nullptr);
}

TEST(QuilPluginDesc, RegistersWithTheHostThenItsParameters) {
    QuilParameterListDesc params;
    params.addParamFloat("width", 1.0f);
    params.addParamInt("height", 2);
    UserPluginDesc<LocalPlugin> withParams(10, "WithParams", &params);
    UserPluginDesc<LocalPlugin> withoutParams(11, "WithoutParams", nullptr);
    RecordingHost host;

    // With a null host both calls must do nothing; the host's record below starts with the later
    // registration.
    withParams.registerPlugin(nullptr);
    withParams.unregisterPlugin(nullptr);
    withParams.registerPlugin(&host);
    withoutParams.registerPlugin(&host);
    withParams.unregisterPlugin(&host);
    // The descriptor has to be announced before its parameters, which follow in the order they
    // were added. Unregistering makes a single call, with none for the parameters, and
    // withoutParams has no remove entry because it is never unregistered.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"add WithParams", "param 0 width", "param 1 height",
                                                    "add WithoutParams", "remove WithParams"}));
    forgetLocalDescriptors();
}

TEST(QuilPluginDesc, SupportsItsOwnInterfacesWithAHighWordOfZero) {
    // Only Texture is listed as an extra interface; QuilPlugin must be supported without being
    // listed, and Light, which is not listed, must be refused.
    UserPluginDesc<LocalPlugin> desc(12, "Tex", nullptr, {InterfaceIDs::Texture});
    EXPECT_TRUE(desc.supportsInterface(InterfaceIDs::QuilPlugin));
    EXPECT_TRUE(desc.supportsInterface(InterfaceIDs::Texture));
    EXPECT_FALSE(desc.supportsInterface(InterfaceIDs::Light));
    EXPECT_FALSE(desc.supportsInterface(highWordOne | InterfaceIDs::QuilPlugin));
    EXPECT_FALSE(desc.supportsInterface(highWordOne | InterfaceIDs::Texture));
    forgetLocalDescriptors();
}

TEST(QuilPlugin, EmbeddedInterfaceAndParameterList) {
    QuilParameterListDesc params;
    params.addParamFloat("width", 1.0f);
    UserPluginDesc<LocalPlugin> desc(13, "Local", &params), bare(14, "Bare", nullptr);
    // Frees the list while desc and bare are still alive. The plug-ins below use the descriptors
    // directly and don't need the list.
    forgetLocalDescriptors();

    LocalPlugin plugin(&desc), noParams(&bare);
    PluginInterface* iface = plugin.getInterface(InterfaceIDs::QuilPlugin);
    ASSERT_NE(iface, nullptr);
    // The interface is reached through the plug-in and must lead back to it, whatever the address
    // of the interface itself.
    EXPECT_EQ(iface->getPlugin(), static_cast<PluginBase*>(&plugin));
    EXPECT_STREQ(iface->getInterfaceName(), "EXT_QUIL_PLUGIN");
    EXPECT_EQ(plugin.getInterface(highWordOne | InterfaceIDs::QuilPlugin), nullptr);
    EXPECT_EQ(plugin.getPluginDesc(), &desc);
    ASSERT_NE(plugin.getParameter("width"), nullptr);
    // Nothing has been set yet, so this is the default from the parameter list.
    EXPECT_FLOAT_EQ(plugin.getParameter("width")->getFloat(0, 0.0), 1.0f);

    // One value goes to both plug-ins: the one without a parameter list refuses it with 0, the
    // other takes it with 1 and then reads 2 instead of its default 1.
    QuilParamValue value("width");
    value.setValue(ParamItem::fromFloat(2.0f));
    EXPECT_EQ(noParams.getParameterList(), nullptr);
    EXPECT_EQ(noParams.setParameter(&value), 0);
    EXPECT_EQ(noParams.getParameter("width"), nullptr);
    EXPECT_EQ(plugin.setParameter(&value), 1);
    EXPECT_FLOAT_EQ(plugin.getParameter("width")->getFloat(0, 0.0), 2.0f);
}

// ---- Through the loaded fixture libraries ----

std::string testPlugin(const char* name) { return std::string(QUIL_TEST_PLUGIN_DIR) + "/" + name; }

TEST(PluginLibrary, LoadedLibraryEnumeratesItsDescriptors) {
    os::LibraryHandle lib = os::loadLibrary(testPlugin("quil_CoreFixtures.so").c_str());
    ASSERT_NE(lib, nullptr) << os::lastLibraryErrorText();
    // The symbol comes back untyped, so this signature must match the one the library was built
    // with; nothing checks it.
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(os::findSymbol(lib, "getLibDesc"));
    ASSERT_NE(getLibDesc, nullptr);
    PluginLibDesc* libDesc = getLibDesc();
    EXPECT_STREQ(libDesc->getLibName(), "CoreFixtures");
    EXPECT_EQ(libDesc->enumPluginDescs(nullptr), 4);
    NameCollector all, stopAtSecond(2);
    EXPECT_EQ(libDesc->enumPluginDescs(&all), 4);
    // Compared as a set, so the test does not depend on the order in which the library constructs
    // its descriptors.
    EXPECT_EQ(std::set<std::string>(all.names.begin(), all.names.end()),
              (std::set<std::string>{"FixtureAllTypes", "FixtureBound", "FixtureMaterial", "FixtureNoParams"}));
    // For the same reason only the number of names is checked after stopping, not which two they
    // are.
    EXPECT_EQ(libDesc->enumPluginDescs(&stopAtSecond), 2);
    EXPECT_EQ(stopAtSecond.names.size(), 2u);
    // libDesc belongs to the library's own code and data, so it must not be used after this.
    EXPECT_TRUE(os::unloadLibrary(lib));
}

TEST(PluginLibrary, SingleEmptyAndNonPluginLibraries) {
    struct Case {
        const char* file;
        bool hasGetLibDesc;
        int count;
        std::vector<std::string> names;
    };
    // An empty plug-in library still has getLibDesc and counts 0 descriptors, while a library that
    // is no plug-in loads just as well but lacks the symbol. Only the symbol tells the two apart.
    const Case cases[] = {
        {"quil_CoreFixtureSingle.so", true, 1, {"FixtureSingle"}},
        {"quil_CoreFixtureEmpty.so", true, 0, {}},
        {"quil_CoreFixtureNotPlugin.so", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        os::LibraryHandle lib = os::loadLibrary(testPlugin(c.file).c_str());
        ASSERT_NE(lib, nullptr) << os::lastLibraryErrorText();
        auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(os::findSymbol(lib, "getLibDesc"));
        EXPECT_EQ(getLibDesc != nullptr, c.hasGetLibDesc);
        if (getLibDesc) {
            NameCollector names;
            // Counting without a callback and enumerating with one must agree.
            EXPECT_EQ(getLibDesc()->enumPluginDescs(nullptr), c.count);
            EXPECT_EQ(getLibDesc()->enumPluginDescs(&names), c.count);
            EXPECT_EQ(names.names, c.names);
        }
        os::unloadLibrary(lib);
    }
}

TEST(PluginLibrary, ExportsOnlyGetLibDesc) {
    for (const char* file : {"quil_CoreFixtures.so", "quil_CoreFixtureSingle.so"}) {
        SCOPED_TRACE(file);
        // The whole set is compared, so one further exported symbol fails the test. So does a
        // failure to run nm, because the set is then empty.
        EXPECT_EQ(definedDynamicSymbols(testPlugin(file)), std::set<std::string>{"getLibDesc"});
    }
}

TEST(QuilMaterial, ThreeInterfacesEachAnswerWithTheMaterial) {
    SceneHost host;
    // Loading through the host makes the fixture's descriptors known to it, so that createPlugin
    // can find the material by name.
    ASSERT_NE(host.loadLibrary(testPlugin("quil_CoreFixtures.so").c_str()), nullptr);
    Plugin* material = host.createPlugin("FixtureMaterial");
    ASSERT_NE(material, nullptr);
    PluginInterface* mtl = material->getInterface(InterfaceIDs::Material);
    PluginInterface* bsdf = material->getInterface(InterfaceIDs::BSDF);
    PluginInterface* plugin = material->getInterface(InterfaceIDs::QuilPlugin);
    ASSERT_TRUE(mtl && bsdf && plugin);
    // A set drops equal pointers, so a size of 3 proves that the three interfaces are separate
    // objects, although each must name the same material as its plug-in.
    EXPECT_EQ(std::set<PluginInterface*>({mtl, bsdf, plugin}).size(), 3u);
    for (PluginInterface* iface : {mtl, bsdf, plugin}) EXPECT_EQ(iface->getPlugin(), material);
    EXPECT_STREQ(mtl->getInterfaceName(), "EXT_MATERIAL");
    EXPECT_STREQ(bsdf->getInterfaceName(), "EXT_BSDF");
    // Materials, too, must compare the whole ID and not just its low half.
    EXPECT_EQ(material->getInterface(highWordOne | InterfaceIDs::Material), nullptr);
}

}  // namespace
