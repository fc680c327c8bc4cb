/*
 * Drives geometry libraries in two ways: loaded on their own to check what they export and
 * describe, or loaded into a host that runs a small scene. In a scene, begin() opens the render
 * and a frame, node() makes and compiles instances, and the destructor undoes both in reverse. The
 * list of nodes pairs each instance with the source that made it, because that source has to
 * delete it.
 */
#include "geometry/simple/tests/GeometryScene.h"

#include "framework/plugin/PluginDesc.h"
#include "platform/os/DynamicLibrary.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace simpletest {

namespace {

// Keeps the descriptor it is handed last, so it stands for the whole library only when there is
// exactly one.
class FirstDesc : public EnumPluginDescCallback {
public:
    int operator()(PluginDesc* d) override {
        desc = d;
        return 1;
    }
    PluginDesc* desc = nullptr;
};

}  // namespace

void expectGeometryLibrary(const GeometryLibraryFacts& facts) {
    SCOPED_TRACE(facts.file);
    const std::string path = std::string(QUIL_PLUGIN_DIR) + "/quil_" + facts.file + ".so";
    os::LibraryHandle lib = os::loadLibrary(path.c_str());
    ASSERT_NE(lib, nullptr) << os::lastLibraryErrorText();
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(os::findSymbol(lib, "getLibDesc"));
    ASSERT_NE(getLibDesc, nullptr);
    PluginLibDesc* libDesc = getLibDesc();
    EXPECT_STREQ(libDesc->getLibName(), facts.libraryName);
    EXPECT_STREQ(libDesc->getLibDescription(), facts.description);
    // Without a callback the call just yields the number of descriptors.
    EXPECT_EQ(libDesc->enumPluginDescs(nullptr), 1);
    FirstDesc first;
    libDesc->enumPluginDescs(&first);
    // The descriptor's code lives in the library, so every check on it has to come before
    // unloadLibrary.
    ASSERT_NE(first.desc, nullptr);
    EXPECT_STREQ(first.desc->getName(), facts.pluginName);
    EXPECT_EQ(first.desc->getPluginID(), facts.pluginID);
    EXPECT_TRUE(first.desc->supportsInterface(0x77770003));
    EXPECT_TRUE(first.desc->supportsInterface(0x7776FFFF));
    EXPECT_FALSE(first.desc->supportsInterface(0x77780002));
    EXPECT_TRUE(os::unloadLibrary(lib));
    EXPECT_EQ(exportedSymbols(path), std::set<std::string>{"getLibDesc"});
}

GeometryScene::GeometryScene(std::initializer_list<const char*> libraries) {
    for (const char* name : libraries) {
        const std::string path = std::string(QUIL_PLUGIN_DIR) + "/quil_" + name + ".so";
        EXPECT_NE(host.loadLibrary(path.c_str()), nullptr) << path;
    }
    // The blur interval matches the sample times from 0 to 1 that node() hands out.
    renderer().frame.blurStart = 0.0;
    renderer().frame.blurEnd = 1.0;
}

// Nodes go first, while the frame is still open and their sources exist. The end calls run only if
// begin() was called.
GeometryScene::~GeometryScene() {
    deleteNodes();
    if (rendering) {
        host.frameEnd();
        host.renderEnd();
    }
}

// Calling it again begins another frame but not another render.
void GeometryScene::begin() {
    if (!rendering) host.renderBegin();
    rendering = true;
    host.frameBegin(0.0);
}

QuilStaticGeometry* GeometryScene::node(Plugin* source, const std::vector<TraceTransform>& transforms, int visible) {
    auto* geom = static_cast<StaticGeomSourceInterface*>(PluginBase::getInterface(source, InterfaceIDs::StaticGeomSource));
    if (!geom) return nullptr;
    QuilStaticGeometry* instance =
        geom->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, visible);
    if (!instance) return nullptr;
    nodes.emplace_back(geom, instance);
    std::vector<double> times;
    // Three transforms get times 0, 0.5 and 1. A single one gets 0, which also avoids dividing by
    // zero.
    for (size_t i = 0; i < transforms.size(); ++i)
        times.push_back(transforms.size() > 1 ? double(i) / double(transforms.size() - 1) : 0.0);
    instance->compileGeometry(&renderer(), transforms.data(), times.data(), int(transforms.size()));
    return instance;
}

// Geometry is cleared before its instance is deleted. Emptying the list lets the destructor call
// this again without deleting anything twice.
void GeometryScene::deleteNodes() {
    for (auto& n : nodes) {
        n.second->clearGeometry(&renderer());
        n.first->deleteInstance(n.second);
    }
    nodes.clear();
}

std::vector<std::string> GeometryScene::warnings() {
    std::vector<std::string> texts;
    for (const ProgressCallback::Message& m : host.getLog().getMessages())
        if (m.level == ProgressCallback::Warning) texts.push_back(m.text);
    return texts;
}

}  // namespace simpletest
