#include "HairPluginTest.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace hairtest {

void HairPluginTest::SetUp() {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    startDir = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "hairobjXXXXXX").string();
    // mkdtemp writes the real name over the six X characters in place, so pattern is the folder's
    // name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tempDir = pattern;
    // On this first call neither desc nor prim is set, so freshScene skips both.
    freshScene();
    useHairPrims(HAIR_PRIMS_RECORDING);
    loadPlugin();
}

void HairPluginTest::freshScene() {
    maxstandin::reset();
    maxstandin::setDirectory(29, tempDir.c_str());
    maxstandin::setPublishedInterface(true, hairFPInterface);
    // A test can call this with the plug-in still loaded, so its descriptor is made known again
    // after the reset.
    if (desc)
        maxstandin::registerClassDesc(desc);
    // The state lives in the primitives library; assigning a default one clears its records
    // without a reload.
    if (prim)
        *prim = HairPrimsFixtureState();
}

void HairPluginTest::TearDown() {
    for (Object* object : objects)
        object->DeleteThis();
    objects.clear();
    maxstandin::reset();
    unloadPlugin();
    if (prims)
        QUtils::os::unloadLibrary(prims);
    // A test may have moved into the temporary folder. Left there after its removal, the getcwd of
    // the next SetUp would fail.
    ASSERT_EQ(chdir(startDir.c_str()), 0);
    std::filesystem::remove_all(tempDir);
}

void HairPluginTest::loadPlugin(bool attach) {
    plugin = QUtils::os::loadLibrary(HAIR_QU_OBJ);
    ASSERT_NE(plugin, nullptr) << QUtils::os::lastLibraryErrorText();
    exports.libDescription = reinterpret_cast<const char* (*)()>(QUtils::os::findSymbol(plugin, "LibDescription"));
    exports.libNumberClasses = reinterpret_cast<int (*)()>(QUtils::os::findSymbol(plugin, "LibNumberClasses"));
    exports.libClassDesc = reinterpret_cast<ClassDesc* (*)(int)>(QUtils::os::findSymbol(plugin, "LibClassDesc"));
    exports.libVersion = reinterpret_cast<ULONG (*)()>(QUtils::os::findSymbol(plugin, "LibVersion"));
    ASSERT_TRUE(exports.libDescription && exports.libNumberClasses && exports.libClassDesc && exports.libVersion);
    // Resource texts are null until the module is attached, so this comes before the descriptor is
    // used.
    if (attach)
        maxstandin::attachModules();
    desc = exports.libClassDesc(0);
    maxstandin::registerClassDesc(desc);
}

void HairPluginTest::unloadPlugin() {
    if (plugin) {
        EXPECT_TRUE(QUtils::os::unloadLibrary(plugin));
    }
    // With both cleared, a second unload does nothing and freshScene cannot register a descriptor
    // whose library is gone.
    plugin = nullptr;
    desc = nullptr;
}

void HairPluginTest::useHairPrims(const char* path) {
    if (prims)
        QUtils::os::unloadLibrary(prims);
    maxstandin::mapLibrary("HairQuPrims2012.dll", path);
    // The plug-in reaches the same file through the mapped name. Both loads share one copy of the
    // library, so prim shows what the plug-in's calls recorded.
    prims = QUtils::os::loadLibrary(path);
    ASSERT_NE(prims, nullptr) << QUtils::os::lastLibraryErrorText();
    auto stateOf =
        reinterpret_cast<HairPrimsFixtureStateProc>(QUtils::os::findSymbol(prims, "hairPrimsFixtureState"));
    ASSERT_NE(stateOf, nullptr);
    prim = stateOf();
    *prim = HairPrimsFixtureState();
}

Object* HairPluginTest::newHairObject() {
    Object* object = static_cast<Object*>(desc->Create(FALSE));
    objects.push_back(object);
    return object;
}

QUtils::QuRenderObject* HairPluginTest::renderObject(Object* object) {
    // GetInterface answers an untyped pointer to the render-object base, so it must be cast to
    // exactly that type.
    return static_cast<QUtils::QuRenderObject*>(object->GetInterface(renderObjectInterface));
}

IParamBlock2* HairPluginTest::addHairSettings(int helperNodes, int exportSetting) {
    Object* settings = maxstandin::newObject(hairSettingsClass);
    IParamBlock2* block = maxstandin::newParamBlock();
    block->setInt(9, helperNodes);
    block->setInt(13, exportSetting);
    settings->setParamBlock(block);
    maxstandin::addSceneObject(settings);
    return block;
}

INode* HairPluginTest::hairNode(const char* name, INode* parent) {
    INode* node = maxstandin::newNode(name, parent);
    node->worldObject = maxstandin::newObject(hairObjectClass);
    // The scan before a render skips a node without a derived object, even if its world object is
    // hair.
    node->derived = maxstandin::newDerivedObject();
    return node;
}

void HairPluginTest::addModifier(INode* node, Class_ID id, IParamBlock2* block) {
    Modifier* modifier = maxstandin::newModifier(id);
    modifier->setParamBlock(block);
    // The context is needed: a hair modifier without one is not counted. The block may be null,
    // which leaves the per-hair flag and the material override off.
    node->derived->addModifier(modifier, maxstandin::newModContext());
}

void HairPluginTest::oneHairScene() {
    maxstandin::setRenderer(true, true, rendererInterface);
    addHairSettings(3, 5);
    addModifier(hairNode("hair"), hairModifierClass, nullptr);
}

std::vector<std::string> messageTexts() {
    std::vector<std::string> texts;
    for (const maxstandin::MessageBoxRecord& box : maxstandin::messageBoxes()) {
        // Owner and type are checked here, so tests that compare only the texts still notice a
        // wrong window or button set.
        EXPECT_EQ(box.owner, maxstandin::mainWindow());
        EXPECT_EQ(box.type, MB_OK);
        texts.push_back(box.text + "|" + box.caption);
    }
    return texts;
}

std::vector<std::string> logLines(const std::vector<std::string>& prefixes) {
    std::vector<std::string> lines;
    for (const std::string& line : maxstandin::callLog())
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0) {
                lines.push_back(line);
                // A line that matches several prefixes is listed once; the order is that of the
                // log.
                break;
            }
    return lines;
}

}  // namespace hairtest
