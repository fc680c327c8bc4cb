// GeomStaticSmoothedMesh as the renderer uses it: listed by descdump, created by name, its
// parameters turned into each frame's settings, and its instances registering whole-mesh
// primitives with the ray server.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "SmoothedScene.h"
#include "core/tests/CommandOutput.h"
#include "geometry/mesh/tests/VectorExpect.h"

using namespace QUtils;
using quiltest::commandOutput;
using quiltest::definedDynamicSymbols;
using smoothtest::SmoothedScene;

namespace {

TEST(GeomStaticSmoothedMeshListing, LibraryAndParametersAsListed) {
    const std::string dump = std::string(QUIL_BIN_DIR "/descdump -plugindir ") + QUIL_PLUGIN_DIR;
    EXPECT_EQ(commandOutput(dump + " GeomStaticSmoothedMesh"),
              "Parameters for plugin 'GeomStaticSmoothedMesh'\n"
              "  mesh: plugin, The triangle mesh that will be displaced\n"
              "  displacement_tex_color: acolor texture, The displacement texture\n"
              "  displacement_tex_float: float texture, The displacement texture\n"
              "  displacement_amount: float = 1, Determines the displacement amount for white areas in the "
              "displacement map; if use_globals is true this is multiplied by the global displacement amount "
              "option.\n"
              "  displacement_shift: float = 0, This constant value is added to the displacement map\n"
              "  keep_continuity: bool = false, If true, the plugin will attempt to keep the continuity of the "
              "displaced surface\n"
              "  water_level: float = -1e+30, Geometry below this displacement level will be clipped away\n"
              "  use_globals: bool = true, If true, the global displacement quality settings will be used.\n"
              "  view_dep: integer = 1, If use_globals is false, this determines if view-dependent tesselation is "
              "used\n"
              "  edge_length: float = 4, If use_globals is false, this determines the approximate edge length for "
              "the sub-triangles\n"
              "  max_subdivs: integer = 256, If use_globals is false, this determines the maximum subdivisions for a "
              "triangle of the original mesh\n"
              "  use_bounds: bool = false, If true, the min/max values for the displacement texture are specified "
              "by the min_bound and max_bound parameters; if false, these are calculated automatically.\n"
              "  min_bound: color = Color(0, 0, 0), The lowest value for the displacement texture\n"
              "  max_bound: color = Color(1, 1, 1), The biggest value for the displacement texture\n");
}

TEST(GeomStaticSmoothedMeshLibrary, ExportsGetLibDescOnlyWithOneDescriptor) {
    const std::string path = QUIL_PLUGIN_DIR "/quil_GeomStaticSmoothedMesh.so";
    EXPECT_EQ(definedDynamicSymbols(path), std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(path.c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "GeomStaticSmoothedMesh");
    EXPECT_STREQ(lib->getLibDescription(), "Static smoothed mesh plugin for Quil");
    struct Collect : EnumPluginDescCallback {
        int operator()(PluginDesc* desc) override {
            descs.push_back(desc);
            return 1;
        }
        std::vector<PluginDesc*> descs;
    } collect;
    lib->enumPluginDescs(&collect);
    ASSERT_EQ(collect.descs.size(), 1u);
    PluginDesc* desc = collect.descs[0];
    EXPECT_EQ(desc->getPluginID(), 2005072401ULL);
    EXPECT_STREQ(desc->getName(), "GeomStaticSmoothedMesh");
    EXPECT_TRUE(desc->supportsInterface(0x77770003ULL));
    EXPECT_TRUE(desc->supportsInterface(0x7776FFFFULL));
    EXPECT_FALSE(desc->supportsInterface(0x177770003ULL));
    EXPECT_FALSE(desc->supportsInterface(0x17776FFFFULL));
    desc->deletePlugin(nullptr);  // ignored
}

TEST_F(SmoothedScene, InterfaceLookupRefusesIdsWithAHighWord) {
    EXPECT_NE(plugin->getInterface(0x77770003ULL), nullptr);
    EXPECT_NE(plugin->getInterface(0x7776FFFFULL), nullptr);
    EXPECT_EQ(plugin->getInterface(0x177770003ULL), nullptr);
    EXPECT_EQ(plugin->getInterface(0x17776FFFFULL), nullptr);
}

TEST_F(SmoothedScene, FrameSettingsTable) {
    Plugin* value = scene.texture("TexDispConstFloat");
    Plugin* color = scene.texture("TexDispConstColor");
    scene.host.setParam(value, "value", ParamItem::fromFloat(0.25f));
    scene.host.setParam(color, "color", ParamItem::fromAColor(AColor(0.3f, 0.6f, 0.9f, 1.0f)));
    const disptest::PublishedGlobals globals(scene.renderer());
    struct Case {
        const char* name;
        Plugin* floatTexture;
        Plugin* colorTexture;
        bool useGlobals, useBounds;
        Color minBound, maxBound;
        float amount, shift;
        float lo, hi;           // z limits
        float wantAmount, wantShift;
        float edgeLength;
        int viewDep, maxSubdivs;
    } cases[] = {
        {"defaults with the globals", nullptr, nullptr, true, false, Color(0, 0, 0), Color(1, 1, 1), 1.0f, 0.25f,
         0.5f, 0.5f, 2.0f, 0.5f, 9.0f, 0, 7},
        {"no texture: both bounds at the shift", nullptr, nullptr, false, false, Color(0, 0, 0), Color(1, 1, 1), 3.0f,
         0.3f, 0.3f, 0.3f, 3.0f, 0.3f, 4.0f, 1, 256},
        {"float texture with bounds", value, nullptr, false, true, Color(0.2f, 0.5f, 0.1f), Color(0.7f, 0.9f, 0.3f),
         2.0f, 1.0f, 1.2f, 2.8f, 2.0f, 1.0f, 4.0f, 1, 256},
        {"colour texture with bounds", nullptr, color, false, true, Color(0, 0, 0.3f), Color(1, 1, 1), 1.0f, 0.0f,
         0.1f, 1.0f, 1.0f, 0.0f, 4.0f, 1, 256},
        {"float texture range", value, nullptr, false, false, Color(0, 0, 0), Color(1, 1, 1), 2.0f, 0.5f, 1.0f, 1.0f,
         2.0f, 0.5f, 4.0f, 1, 256},
        {"colour texture range (mean), colour wins", value, color, false, false, Color(0, 0, 0), Color(1, 1, 1),
         1.0f, 0.0f, 0.6f, 0.6f, 1.0f, 0.0f, 4.0f, 1, 256},
        {"negative amount: the bounds stay ordered", value, nullptr, false, true, Color(0, 0, 0), Color(1, 1, 1),
         -1.0f, 0.0f, -1.0f, 0.0f, -1.0f, 0.0f, 4.0f, 1, 256},
    };
    useMesh(mesh(smoothtest::gridMesh(1, true)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.host.setParam(plugin, "displacement_tex_float", ParamItem::fromPlugin(c.floatTexture));
        scene.host.setParam(plugin, "displacement_tex_color", ParamItem::fromPlugin(c.colorTexture));
        scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(c.useGlobals));
        scene.host.setParam(plugin, "use_bounds", ParamItem::fromBool(c.useBounds));
        scene.host.setParam(plugin, "min_bound", ParamItem::fromColor(c.minBound));
        scene.host.setParam(plugin, "max_bound", ParamItem::fromColor(c.maxBound));
        scene.host.setParam(plugin, "displacement_amount", ParamItem::fromFloat(c.amount));
        scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(c.shift));
        scene.host.setParam(plugin, "view_dep", ParamItem::fromInt(1));
        scene.host.setParam(plugin, "edge_length", ParamItem::fromFloat(4.0f));
        SmoothedMeshInstance* inst = compile();
        const DisplacementSettings& s = inst->settings;
        meshtest::expectNear(s.minDisplacement, Vector(0, 0, c.lo), 1e-6f);
        meshtest::expectNear(s.maxDisplacement, Vector(0, 0, c.hi), 1e-6f);
        EXPECT_FLOAT_EQ(s.displacement_amount, c.wantAmount);
        EXPECT_FLOAT_EQ(s.displacement_shift, c.wantShift);
        EXPECT_EQ(s.edge_length, c.edgeLength);
        EXPECT_EQ(s.view_dep, c.viewDep);
        EXPECT_EQ(s.max_subdivs, c.maxSubdivs);
        EXPECT_EQ(s.water_level, -1e30f);
        EXPECT_EQ(s.resolution, 256);  // no parameter: the record's default
        inst->clearGeometry(&scene.renderer());
    }
}

TEST_F(SmoothedScene, InstanceRegistersOneStaticOrOneMovingPrimitivePerInterval) {
    useMesh(mesh(smoothtest::gridMesh(1, true)));
    SmoothedMeshInstance* inst = compile();
    ASSERT_NE(inst->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(inst->primitives.movingPrimitives, nullptr);
    EXPECT_EQ(inst->displacementActive, 0);
    ASSERT_EQ(raycaster().primitiveCount(), 1);
    EXPECT_EQ(raycaster().primitiveAt(0), inst->primitives.staticPrimitive);
    EXPECT_EQ(inst->clearGeometry(&scene.renderer()), 0);
    EXPECT_EQ(raycaster().primitiveCount(), 0);

    const TraceTransform up(Matrix(1.0f), TracePoint(0, 0, 1));
    inst = compile({TraceTransform(1), up, TraceTransform(1)});
    EXPECT_EQ(inst->primitives.staticPrimitive, nullptr);
    ASSERT_EQ(inst->primitives.movingCount, 2);
    ASSERT_EQ(raycaster().primitiveCount(), 2);
    EXPECT_NE(inst->primitives.movingPrimitives[0]->primitiveId, inst->primitives.movingPrimitives[1]->primitiveId);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(raycaster().primitiveAt(i), inst->primitives.movingPrimitives[i]);
        EXPECT_EQ(inst->primitives.movingPrimitives[i]->owner, nullptr);
        EXPECT_GT(inst->primitives.movingPrimitives[i]->primitiveId, 0u);
        EXPECT_EQ(inst->primitives.movingPrimitives[i]->timeIndex, i);
        EXPECT_EQ(inst->primitives.movingPrimitives[i]->bbox().t0, 0.5f * float(i));
        EXPECT_EQ(inst->primitives.movingPrimitives[i]->bbox().t1, 0.5f * float(i + 1));
    }
    inst->clearGeometry(&scene.renderer());
    EXPECT_EQ(inst->primitives.movingPrimitives, nullptr);
    EXPECT_EQ(inst->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(raycaster().primitiveCount(), 0);

    // The same instance, a static frame next.
    inst->compileGeometry(&scene.renderer(), &up, std::vector<double>{0.0}.data(), 1);
    EXPECT_NE(inst->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(inst->primitives.movingPrimitives, nullptr);
    EXPECT_EQ(raycaster().primitiveCount(), 1);
}

TEST_F(SmoothedScene, ShiftAloneMakesDisplacementActive) {
    useMesh(mesh(smoothtest::gridMesh(1, true)));
    scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(0.25f));
    SmoothedMeshInstance* inst = compile();
    EXPECT_EQ(inst->displacementActive, 1);
    EXPECT_EQ(inst->settings.minDisplacement, Vector(0, 0, 0.25f));
    inst->clearGeometry(&scene.renderer());
    scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(0.0f));
    inst = compile();
    EXPECT_EQ(inst->displacementActive, 0);
}

TEST_F(SmoothedScene, SourceWithoutMeshDataRegistersNothingAndWarnsOnce) {
    Plugin* notAMesh = scene.texture("TexDispConstFloat");
    useMesh(notAMesh);
    SmoothedMeshInstance* inst = compile();
    EXPECT_EQ(inst->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(raycaster().primitiveCount(), 0);
    std::vector<std::string> warnings;
    for (const auto& m : scene.renderer().log.getMessages()) warnings.push_back(m.text);
    EXPECT_EQ(warnings, (std::vector<std::string>{"GeomStaticSmoothedMesh \"smooth\": the mesh gives no mesh data; "
                                                  "nothing is rendered for this frame"}));
}

}  // namespace
