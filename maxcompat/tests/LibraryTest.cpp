// The library as the core meets it: its only export, its name, the enumeration of its
// descriptors in reverse row order, the interface tests of the descriptors and the interface
// lookup of the plug-in objects.
#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/CommandOutput.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;
using quiltest::definedDynamicSymbols;

namespace {

// The interface a row's plug-in offers beyond the basic plug-in one: it decides which ID the
// descriptor must accept and which pointer the object must return. PluginOnly rows have neither a
// light nor a texture result, so their descriptors accept the basic ID alone.
enum Set { Light, ColorTex, FloatTex, PluginOnly };

// What the tests expect of one plug-in. The order of the table matters, because the enumeration
// test reads it from the end; a new plug-in therefore needs its entry at the place matching its
// position in the library.
struct Row {
    int row;
    const char* name;
    uint64_t id;
    Set set;
    bool gpu;  // the object answers "EXT_RTTEX"
};

// The rows of the library built so far, in row order.
const std::vector<Row> rows = {
    {1, "LightOmniMax", 2009032101, Light, false},
    {2, "LightSpotMax", 2009032102, Light, false},
    {3, "LightDirectMax", 2009032103, Light, false},
    {4, "LightAmbientMax", 2010050801, Light, false},
    {5, "ColorCorrection", 200808011, ColorTex, true},
    {6, "ColorTextureToMono", 2009072801, FloatTex, false},
    {7, "ColorCorrect", 200905201, ColorTex, true},
    {8, "TexGradRamp", 200806241, ColorTex, false},
    {9, "TexLayeredMax", 2008072702, ColorTex, false},
    {10, "TexSplat", 2007103001, ColorTex, false},
    {11, "TexStucco", 2007110101, ColorTex, false},
    {12, "TexSmoke", 2007110102, ColorTex, false},
    {13, "TexSpeckle", 2007110103, ColorTex, false},
    {14, "TexTiles", 200809051, ColorTex, false},
    {15, "TexSwirl", 2008140801, ColorTex, false},
    {16, "TexMarbleMax", 2008190601, ColorTex, false},
    {17, "TexMix", 2008210701, ColorTex, false},
    {18, "TexMaskMax", 2009031701, ColorTex, false},
    {19, "TexNoiseMax", 2007110104, ColorTex, true},
    {20, "TexFalloff", 2007110201, ColorTex, true},
    {21, "TexGradient", 2007110202, ColorTex, true},
    {22, "MtlObjBBox", 2007110301, PluginOnly, false},
    {23, "UVWGenObjectBBox", 2007110302, PluginOnly, false},
    {24, "TexOutput", 2007110401, ColorTex, true},
    {25, "TexNormalMapFlip", 2009021701, ColorTex, true},
    {26, "TexBezierCurve", 2008040290, FloatTex, false},
    {27, "TexCombineFloat", 2008113001, FloatTex, true},
    {28, "TexCombineColor", 2009031702, ColorTex, true},
    {29, "TexCombineColorLightMtl", 2009052002, ColorTex, true},
    {30, "TexRGBTintMax", 2009032301, ColorTex, false},
    {31, "TexRGBMultiplyMax", 2009032302, ColorTex, false},
    {32, "TexFloatToColor", 2009041701, ColorTex, true},
    {33, "TexColorToFloat", 2009042401, FloatTex, false},
    {34, "TexCompMax", 2009040156, ColorTex, false},
};

// Records the descriptors it is handed, without owning them, and ends the enumeration by returning
// 0 once stopAfter of them have arrived.
class Collect : public EnumPluginDescCallback {
public:
    explicit Collect(int stopAfter) : stopAfter(stopAfter) {}
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        // The descriptor is stored before the comparison, so the one that stops the enumeration is
        // kept too: with stopAfter 1 the first call gives 1 < 1, returns 0 and leaves one entry.
        return int(descs.size()) < stopAfter;
    }
    std::vector<PluginDesc*> descs;

private:
    int stopAfter;
};

TEST(TexMaxLibrary, ExportsGetLibDescOnlyAndAlwaysTheSameDescriptor) {
    const std::string path = QUIL_PLUGIN_DIR "/quil_TexMax.so";
    EXPECT_EQ(definedDynamicSymbols(path), std::set<std::string>{"getLibDesc"});
    TexMaxScene scene;
    ASSERT_NE(scene.library, nullptr);
    EXPECT_STREQ(scene.library->getLibName(), "MaxTex");
    EXPECT_STREQ(scene.library->getLibDescription(), "3dsMax-specific shaders");
    // Opening a library that is already loaded yields the same instance with one more reference,
    // so the pointer comparison below is meaningful, and the dlclose gives back just this
    // reference.
    void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(again, nullptr);
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(dlsym(again, "getLibDesc"));
    ASSERT_NE(getLibDesc, nullptr);
    EXPECT_EQ(getLibDesc(), scene.library);
    EXPECT_EQ(getLibDesc(), getLibDesc());
    dlclose(again);
}

TEST(TexMaxLibrary, EnumerationVisitsTheRowsInReverseOrder) {
    TexMaxScene scene;
    PluginLibDesc* lib = scene.library;
    ASSERT_NE(lib, nullptr);
    // Without a callback the call still returns the number of descriptors.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), int(rows.size()));

    Collect first(1);
    // The result counts the descriptors visited, including the one at which the callback stopped,
    // not the size of the library.
    EXPECT_EQ(lib->enumPluginDescs(&first), 1);
    ASSERT_EQ(first.descs.size(), 1u);
    EXPECT_STREQ(first.descs[0]->getName(), "TexCompMax");

    // The limit lies far above the 34 rows, so the callback never stops this pass.
    Collect all(1000);
    EXPECT_EQ(lib->enumPluginDescs(&all), int(rows.size()));
    // Fatal on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(all.descs.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // For i = 0 this is rows[33], "TexCompMax"; for i = 33 it is rows[0], "LightOmniMax".
        const Row& row = rows[rows.size() - 1 - i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(all.descs[i]->getName(), row.name);
        EXPECT_EQ(all.descs[i]->getPluginID(), row.id);
        EXPECT_EQ(all.descs[i]->getAboutText(), nullptr);
    }
}

TEST(TexMaxLibrary, DescriptorsAcceptTheirInterfaceSetOnly) {
    TexMaxScene scene;
    const InterfaceID tested[] = {InterfaceIDs::QuilPlugin, InterfaceIDs::Light, InterfaceIDs::Texture,
                                  InterfaceIDs::TextureFloat, TextureInterfaceIDs::RTTex};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuilPluginDesc* desc = scene.host.findPluginDesc(row.name);
        ASSERT_NE(desc, nullptr);
        // Parallel to the IDs in tested, so both arrays must change together. The last entry is
        // false even for rows with gpu set: the GPU interface is answered by the object, not
        // announced by its descriptor.
        const bool expected[] = {true, row.set == Light, row.set == ColorTex, row.set == FloatTex, false};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(desc->supportsInterface(tested[i]) != 0, expected[i]) << i;
        // The low 32 bits are a valid ID and bit 32 is set as well; a comparison cut to 32 bits
        // would accept it.
        EXPECT_EQ(desc->supportsInterface((uint64_t(1) << 32) | InterfaceIDs::QuilPlugin), 0);
        desc->deletePlugin(nullptr);  // no effect
    }
}

TEST(TexMaxLibrary, ObjectsAnswerTheirInterfacesWithTheGPUInterfaceFirst) {
    TexMaxScene scene;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Plugin* p = scene.create(row.name);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->getInterface(InterfaceIDs::QuilPlugin), nullptr);
        // A UVW generator's interface (also the lights' projector) shares the colour texture's ID.
        if (row.set != PluginOnly && row.set != Light) {
            EXPECT_EQ(colorOf(p) != nullptr, row.set == ColorTex);
        }
        // Checked for every row, so lights, colour textures and plug-in-only rows must all return
        // null here.
        EXPECT_EQ(floatOf(p) != nullptr, row.set == FloatTex);
        RTTexInterface* gpu = gpuOf(p);
        EXPECT_EQ(gpu != nullptr, row.gpu);
        if (gpu) {
            EXPECT_EQ(gpu->getPlugin(), p);
        }
        if (row.set != PluginOnly) {
            // The cast gives the branches a common base pointer type. For lights this is also the
            // check that the object answers the light interface at all.
            PluginInterface* result = row.set == ColorTex   ? static_cast<PluginInterface*>(colorOf(p))
                                      : row.set == FloatTex ? floatOf(p)
                                                            : p->getInterface(InterfaceIDs::Light);
            ASSERT_NE(result, nullptr);
            // The interface must lead back to the very object it was obtained from.
            EXPECT_EQ(result->getPlugin(), p);
        }
        // The object lookup must compare all 64 bits as well, for the GPU ID too.
        for (InterfaceID id : {InterfaceIDs::QuilPlugin, InterfaceIDs::Texture, TextureInterfaceIDs::RTTex})
            EXPECT_EQ(p->getInterface((uint64_t(1) << 32) | id), nullptr);
    }
}

}  // namespace
