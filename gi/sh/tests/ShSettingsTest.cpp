// quil_SphericalHarmonics as the host and descdump see it, and what its settings plug-ins hand
// to the exporter and the SH renderer at sequence set-up.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tests/CommandOutput.h"
#include "framework/plugin/RenderSettings.h"
#include "gi/sh/ShRenderer.h"
#include "gi/sh/tests/ShBakeScene.h"

using namespace QUtils;
using namespace shtest;

namespace {

// QUIL_PLUGIN_DIR has to be a quoted string literal supplied by the build, because it is joined to
// the file name by literal concatenation at compile time.
const char* const libraryPath = QUIL_PLUGIN_DIR "/quil_SphericalHarmonics.so";

// Keeps the descriptors in the order they are enumerated, which the test below depends on. It
// stores bare pointers and frees nothing. The return value of 1 lets the enumeration carry on: the
// test expects two descriptors from one call.
struct Collect : EnumPluginDescCallback {
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        return 1;
    }
    std::vector<PluginDesc*> descs;
};

TEST(ShSettingsLibrary, ExportsOnlyGetLibDescAndEnumeratesTheRendererFirst) {
    // The symbols are compared as a whole set, so one extra exported name fails the test just as a
    // missing getLibDesc does.
    EXPECT_EQ(quiltest::definedDynamicSymbols(libraryPath), std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(libraryPath);
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "SphericalHarmonicsPlugins");
    EXPECT_STREQ(lib->getLibDescription(), "Quil Spherical Harmonics plugins");
    Collect all;
    // The return value is checked against the number of callbacks as well. The size check that
    // follows is an ASSERT because the loop below indexes descs without looking at its length.
    EXPECT_EQ(lib->enumPluginDescs(&all), 2);
    ASSERT_EQ(all.descs.size(), 2u);
    const struct {
        const char* name;
        uint64_t id;
    } expected[] = {{"SphericalHarmonicsRenderer", 201003090}, {"SphericalHarmonicsExporter", 200907030}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        PluginDesc* desc = all.descs[i];
        EXPECT_STREQ(desc->getName(), expected[i].name);
        EXPECT_EQ(desc->getPluginID(), expected[i].id);
        // 0x77770010 is the interface that SettingsScene::setup casts to RenderSettingsInterface.
        // The descriptor's claim is checked here without an instance; the created plug-in is then
        // asked for the same two interfaces, so the two answers cannot drift apart unnoticed.
        EXPECT_TRUE(desc->supportsInterface(0x77770010));
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
        EXPECT_FALSE(desc->supportsInterface(0x77770004));
        Plugin* plugin = host.createPlugin(expected[i].name);
        ASSERT_NE(plugin, nullptr);
        EXPECT_NE(PluginBase::getInterface(plugin, 0x77770010), nullptr);
        EXPECT_NE(PluginBase::getInterface(plugin, 0x7776FFFF), nullptr);
    }
}

// Runs the real descdump program and compares its complete output, so a parameter's name, type,
// default value and position in the list are all fixed by this test. Adding or reordering a
// parameter means updating the listing here.
TEST(ShSettingsLibrary, DescdumpListsBothPlugins) {
    const struct {
        const char* name;
        const char* listing;
    } plugins[] = {
        {"SphericalHarmonicsExporter",
         "  mode: integer = 0\n  bands: integer = 4\n  subdivs: integer = 50\n  bounces: integer = 1\n"
         "  ray_bias: float = 0.001\n  file_name: string = \"C:\\temp\"\n  file_format: integer = 0\n"
         "  per_normal: bool = false\n  hit_recording: bool = false\n  object_space: bool = false\n"
         "  node: plugin, Node of the mesh\n"},
        {"SphericalHarmonicsRenderer",
         "  file_name: string = \"C:\\temp\"\n  precalc_light_per_frame: integer = 1\n  sample_environment: integer = 1\n"
         "  is_hemispherical: integer = 1\n  subdivs: integer = 30\n  apply_filtering: integer = 0\n"
         "  filter_strength: float = 0.5\n"},
    };
    // QUIL_PLUGINS_x86 is removed from the child's environment so that a value set on the
    // developer's machine cannot influence the run; the folder comes from -plugindir alone.
    for (const auto& p : plugins)
        EXPECT_EQ(quiltest::commandOutput(std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ") +
                                          p.name),
                  "Parameters for plugin '" + std::string(p.name) + "'\n" + p.listing)
            << p.name;
}

// A host with the settings library, a mesh library and the test "Node".
class SettingsScene {
public:
    SettingsScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TestNode.so");
        host.loadLibrary(libraryPath);
    }
    // Runs the plug-in's sequence set-up as the core does at render begin.
    void setup(Plugin* settings) {
        auto* rs = static_cast<RenderSettingsInterface*>(PluginBase::getInterface(settings, 0x77770010));
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to
        // read whatever the sequence already held.
        ASSERT_NE(rs, nullptr);
        rs->setupSequenceData(&host.getRenderer().sequence);
    }
    // Valid only after setup() has run with the exporter's settings. The renderer's settings put a
    // ShRenderer in the same field, and static_cast does not check which of the two is there.
    ShExporter& exporter() { return *static_cast<ShExporter*>(host.getRenderer().sequence.globalLightManager); }

    SceneHost host;
};

// The order is the band count less one, held at -1 from below: 1 band gives 0, while 0 and -5 both
// give -1. INT_MIN is included because subtracting one before testing the range would overflow a
// signed int.
TEST(ShExporterSettings, BandCountsBelowOneGiveTheRefusedOrder) {
    SettingsScene s;
    Plugin* settings = s.host.createPlugin("SphericalHarmonicsExporter");
    const struct {
        int bands, order;
    } cases[] = {{1, 0}, {0, -1}, {-5, -1}, {INT_MIN, -1}};
    for (const auto& c : cases) {
        s.host.setParam(settings, "bands", ParamItem::fromInt(c.bands));
        s.setup(settings);
        EXPECT_EQ(s.exporter().settings.order, c.order) << c.bands;
    }
}

// Takes one settings plug-in through three states: no node, a node with a mesh, and the same node
// with its mesh removed.
TEST(ShExporterSettings, NodeIsResolvedOrLeftEmpty) {
    SettingsScene s;
    Plugin* settings = s.host.createPlugin("SphericalHarmonicsExporter");
    s.setup(settings);
    EXPECT_EQ(s.host.getRenderer().sequence.rendererKind, 1);
    // EXPECT_STREQ tells an empty string from a null pointer, so this requires a real empty name
    // when no node is set.
    EXPECT_STREQ(s.exporter().settings.nodeName, "");
    EXPECT_EQ(s.exporter().settings.nodeMesh, nullptr);
    // Without a node the transform has to be the identity with no offset, not leftover memory.
    EXPECT_EQ(s.exporter().settings.nodeTransform.m.f[0], Vector(1, 0, 0));
    EXPECT_EQ(s.exporter().settings.nodeTransform.offs, Vector(0, 0, 0));
    EXPECT_EQ(s.exporter().settings.order, 3);  // "bands" 4
    EXPECT_STREQ(s.exporter().settings.fileName.ptr(), "C:\\temp");

    Plugin* mesh = s.host.createPlugin("GeomStaticMesh", "floorMesh");
    const MeshArrays m = quad();
    s.host.setParam(mesh, "vertices", ParamItem::vectorList(m.vertices));
    s.host.setParam(mesh, "faces", ParamItem::intList(m.faces));
    Plugin* node = s.host.createPlugin("Node", "floor");
    s.host.setParam(node, "geometry", ParamItem::fromPlugin(mesh));
    // The offset is given in double precision and compared as float below; 1.5, 2 and -3 are exact
    // in both, so plain equality holds.
    s.host.setParam(node, "transform", ParamItem::fromTraceTransform(rotationX90(TracePoint(1.5, 2.0, -3.0))));
    s.host.setParam(settings, "node", ParamItem::fromPlugin(node));
    s.setup(settings);
    const ShExportSettings& e = s.exporter().settings;
    EXPECT_STREQ(e.nodeName, "floor");
    ASSERT_NE(e.nodeMesh, nullptr);
    EXPECT_EQ(e.nodeMesh->getNumFaces(), 2);
    // A quarter turn about X carries the Y axis (0, 1, 0) onto Z, hence (0, 0, 1).
    EXPECT_EQ(e.nodeTransform.m.f[1], Vector(0, 0, 1));
    EXPECT_EQ(e.nodeTransform.offs, Vector(1.5f, 2.0f, -3.0f));

    // The name and the mesh are handed over separately: the name stays, while the mesh pointer of
    // the previous set-up must be cleared rather than kept.
    s.host.setParam(node, "geometry", ParamItem::fromPlugin(nullptr));  // a node without a mesh
    s.setup(settings);
    EXPECT_STREQ(s.exporter().settings.nodeName, "floor");
    EXPECT_EQ(s.exporter().settings.nodeMesh, nullptr);
}

// All three parameters are switched on throughout, so a zero in the table means that the mode
// suppressed the value. Modes 0 and 2 pass object_space on; modes 2 and 3 pass bounces and
// hit_recording on.
TEST(ShExporterSettings, ModeDecidesObjectSpaceBouncesAndHitRecording) {
    const struct {
        int mode, objectSpace, bounces, hitRecording;
    } cases[] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {2, 1, 3, 1}, {3, 0, 3, 1}};
    SettingsScene s;
    Plugin* settings = s.host.createPlugin("SphericalHarmonicsExporter");
    s.host.setParam(settings, "object_space", ParamItem::fromBool(true));
    s.host.setParam(settings, "hit_recording", ParamItem::fromBool(true));
    s.host.setParam(settings, "bounces", ParamItem::fromInt(3));
    for (const auto& c : cases) {
        s.host.setParam(settings, "mode", ParamItem::fromInt(c.mode));
        s.setup(settings);
        const ShExportSettings& e = s.exporter().settings;
        EXPECT_EQ(e.mode, c.mode);
        EXPECT_EQ(e.objectSpace, c.objectSpace) << c.mode;
        EXPECT_EQ(e.bounces, c.bounces) << c.mode;
        EXPECT_EQ(e.hitRecording, c.hitRecording) << c.mode;
    }
    // An out-of-range mode hands none of the four over.
    s.host.setParam(settings, "mode", ParamItem::fromInt(4));
    // Bounces changes from 3 to 7 together with the bad mode, so the 3 expected below proves that
    // the old value was kept and not handed over again.
    s.host.setParam(settings, "bounces", ParamItem::fromInt(7));
    s.setup(settings);
    EXPECT_EQ(s.exporter().settings.mode, 3);
    EXPECT_EQ(s.exporter().settings.bounces, 3);
}

TEST(ShExporterSettings, OutOfRangeFileFormatKeepsThePreviousOne) {
    SettingsScene s;
    Plugin* settings = s.host.createPlugin("SphericalHarmonicsExporter");
    // Before any in-range set-up the exporter holds the parameters' defaults.
    s.host.setParam(settings, "mode", ParamItem::fromInt(-1));
    s.host.setParam(settings, "file_format", ParamItem::fromInt(5));
    // Set to true so that the 0 expected below shows the rejected mode holding it back.
    s.host.setParam(settings, "object_space", ParamItem::fromBool(true));
    s.setup(settings);
    const ShExportSettings& e = s.exporter().settings;
    EXPECT_EQ(e.mode, 0);
    EXPECT_EQ(e.objectSpace, 0);
    // This is 0 although the parameter's own default is 1, which agrees with mode 0 passing no
    // bounces on.
    EXPECT_EQ(e.bounces, 0);
    EXPECT_EQ(e.hitRecording, 0);
    EXPECT_EQ(e.fileFormat, 0);

    // The mode is still -1 here, so this also shows that a valid file format is accepted
    // independently of a rejected mode.
    s.host.setParam(settings, "file_format", ParamItem::fromInt(1));
    s.setup(settings);
    EXPECT_EQ(s.exporter().settings.fileFormat, 1);
    s.host.setParam(settings, "file_format", ParamItem::fromInt(5));
    s.setup(settings);
    EXPECT_EQ(s.exporter().settings.fileFormat, 1);
}

// Each parameter is given a value other than its default in the descdump listing, for example
// subdivs 12 instead of 30, so one that is never read shows up as a mismatch.
TEST(ShRendererSettings, InstallsTheRendererWithItsParameters) {
    SettingsScene s;
    Plugin* settings = s.host.createPlugin("SphericalHarmonicsRenderer");
    s.host.setParam(settings, "file_name", ParamItem::fromString("/bake/scene.qush"));
    s.host.setParam(settings, "precalc_light_per_frame", ParamItem::fromInt(0));
    s.host.setParam(settings, "sample_environment", ParamItem::fromInt(2));
    s.host.setParam(settings, "is_hemispherical", ParamItem::fromInt(0));
    s.host.setParam(settings, "subdivs", ParamItem::fromInt(12));
    s.host.setParam(settings, "apply_filtering", ParamItem::fromInt(1));
    s.host.setParam(settings, "filter_strength", ParamItem::fromFloat(0.25f));
    s.setup(settings);
    QuilSequenceData& sequence = s.host.getRenderer().sequence;
    // The exporter's set-up gives kind 1 and the renderer's gives 0; this number tells which class
    // globalLightManager points to, and so which cast is valid.
    EXPECT_EQ(sequence.rendererKind, 0);
    ASSERT_NE(sequence.globalLightManager, nullptr);
    const ShRenderSettings& r = static_cast<ShRenderer*>(sequence.globalLightManager)->settings;
    EXPECT_STREQ(r.fileName.ptr(), "/bake/scene.qush");
    EXPECT_EQ(r.precalcPerFrame, 0);
    EXPECT_EQ(r.sampleEnvironment, 2);
    EXPECT_EQ(r.hemispherical, 0);
    EXPECT_EQ(r.subdivs, 12);
    EXPECT_EQ(r.applyFiltering, 1);
    EXPECT_EQ(r.filterStrength, 0.25f);
}

}  // namespace
