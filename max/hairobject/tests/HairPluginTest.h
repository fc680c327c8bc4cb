// Loads HairQuObj2012.so as the package does (the loader attaches it, its descriptor is known
// to the core interface) with the recording hair-primitives library mapped to its name, in a
// fresh stand-in scene and a temporary folder.
#pragma once

#include "fixtures/HairPrimsFixture.h"
#include "platform/maxsdk/MaxStandIn.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/qurender/QuRender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hairtest {

constexpr ULONG renderObjectInterface = 0x20122002;
constexpr Class_ID hairQuObjectClass(0x5D9D41E5, 0x6FA326D7);
constexpr Class_ID hairSettingsClass(0x3AE606B9, 0x141D4589);
constexpr Class_ID hairObjectClass(0x3B206C9C, 0x6EDF4FA0);
constexpr Class_ID hairModifierClass(0x08D69A9A, 0x1C3BCF66);
constexpr Interface_ID hairFPInterface(0x4AA37035, 0x0F3A686D);
constexpr Interface_ID rendererInterface(0x08C17F84, 0x1747358C);

struct PluginExports {
    const char* (*libDescription)() = nullptr;
    int (*libNumberClasses)() = nullptr;
    ClassDesc* (*libClassDesc)(int) = nullptr;
    ULONG (*libVersion)() = nullptr;
};

class HairPluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new stand-in scene: directory 29 is the temporary folder, the hair feature publishes
    // its interface, the plug-in's descriptor is known.
    void freshScene();
    // Loads the plug-in and finds its exports; attaches it when asked.
    void loadPlugin(bool attach = true);
    void unloadPlugin();
    // Maps the package's name of the hair-primitives library to another file.
    void useHairPrims(const char* path);

    // A HairQuObject made by the descriptor; freed at the end of the test.
    Object* newHairObject();
    static QUtils::QuRenderObject* renderObject(Object* object);
    // Hair settings in the object list with parameter 9 (helper nodes) and 13 (export setting).
    IParamBlock2* addHairSettings(int helperNodes, int exportSetting);
    // A node whose world state is the hair object, with an empty modifier stack.
    static INode* hairNode(const char* name, INode* parent = nullptr);
    static void addModifier(INode* node, Class_ID id, IParamBlock2* block);
    // The renderer's plug-in renders, helper nodes are asked for, one node carries hair.
    void oneHairScene();

    std::string tempDir;
    std::string startDir;
    QUtils::os::LibraryHandle plugin = nullptr;
    QUtils::os::LibraryHandle prims = nullptr;
    PluginExports exports;
    ClassDesc* desc = nullptr;
    HairPrimsFixtureState* prim = nullptr;
    std::vector<Object*> objects;
};

// The texts of the recorded message boxes as "text|caption".
std::vector<std::string> messageTexts();
// The entries of the call log that start with one of the prefixes.
std::vector<std::string> logLines(const std::vector<std::string>& prefixes);

}  // namespace hairtest
