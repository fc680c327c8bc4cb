// GeomDisplacedMesh as the renderer uses it: listed by descdump, created by name, placed in the
// scene, compiled for a frame (global settings, bounds, map-channel checks) and traced through
// the stand-in raycaster.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DisplacedMeshScene.h"
#include "core/tests/CommandOutput.h"
#include "geometry/displaced/DisplacedMeshPrimitive.h"
#include "geometry/displaced/plugin/DisplacedMeshInstance.h"
#include "geometry/mesh/tests/VectorExpect.h"

using namespace QUtils;
using disptest::DisplacedMeshScene;
using quiltest::commandOutput;
using meshtest::expectNear;

namespace {

// Runs the real descdump program on the built plug-in directory, so this also proves that the
// library loads and that its descriptor is found by name. The expected text has the parameters in
// the order GeomDisplacedMeshParams adds them, with the shared groups in between.
TEST(GeomDisplacedMeshListing, ParametersAsListed) {
    EXPECT_EQ(
        commandOutput(std::string(QUIL_BIN_DIR "/descdump -plugindir ") + QUIL_PLUGIN_DIR + " GeomDisplacedMesh"),
        "Parameters for plugin 'GeomDisplacedMesh'\n"
        "  mesh: plugin, The triangle mesh that will be displaced\n"
        "  displacement_tex_color: acolor texture, The displacement texture\n"
        "  displacement_tex_float: float texture, The displacement texture\n"
        "  displacement_amount: float = 1, Determines the displacement amount for white areas in the displacement "
        "map; if use_globals is true this is multiplied by the global displacement amount option.\n"
        "  displacement_shift: float = 0, This constant value is added to the displacement map\n"
        "  use_globals: bool = true, If true, the global displacement quality settings will be used.\n"
        "  view_dep: integer = 1, If use_globals is false, this determines if view-dependent tesselation is used\n"
        "  edge_length: float = 4, If use_globals is false, this determines the approximate edge length for the "
        "sub-triangles\n"
        "  max_subdivs: integer = 256, If use_globals is false, this determines the maximum subdivisions for a "
        "triangle of the original mesh\n"
        "  keep_continuity: bool = false, If true, the plugin will attempt to keep the continuity of the displaced "
        "surface\n"
        "  water_level: float = -1e+30, Geometry below this displacement level will be clipped away\n"
        "  vector_displacement: bool = false, When this is true, the red, green and blue channels of "
        "displacement_tex_color will be used to perform vector displacement.\n"
        "  map_channel: integer = 0, The mapping channel to use for vector and 2d displacement.\n"
        "  use_bounds: bool = false, If true, the min/max values for the displacement texture are specified by the "
        "min_bound and max_bound parameters; if false, these are calculated automatically.\n"
        "  min_bound: color = Color(0, 0, 0), The lowest value for the displacement texture\n"
        "  max_bound: color = Color(1, 1, 1), The biggest value for the displacement texture\n"
        "  displace_2d: bool = false, Use to enable 2d displacement. Overrides the vector_displacement flag.\n"
        "  resolution: integer = 256, Resolution at which to sample the displacement map for 2d displacement.\n"
        "  precision: integer = 8, Increase for curved surfaces to avoid artifacts.\n"
        "  tight_bounds: integer = 0, When this is on, initialization will be slower, but tighter bounds will be "
        "computed for the displaced triangles making rendering faster.\n"
        "  filter_texture: bool = false, Filter the texture for 2d displacement.\n"
        "  filter_blur: float = 0.001, The amount of UV space to average for filtering purposes. A value of 1.0 will "
        "average thw whole texture.\n");
}

TEST_F(DisplacedMeshScene, InterfaceLookupAndInstanceWithoutMesh) {
    // The first two IDs differ only above the low 32 bits. The second must find nothing, which
    // fails if the lookup cuts IDs down to 32 bits.
    EXPECT_NE(plugin->getInterface(0x77770003ULL), nullptr);
    EXPECT_EQ(plugin->getInterface(0x177770003ULL), nullptr);
    EXPECT_NE(plugin->getInterface(0x7776FFFFULL), nullptr);
    // No mesh has been set. The frame set-up still yields an instance, but it holds no primitive
    // and logs one message with the plug-in's name.
    DisplacedMeshInstance* inst = compile();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->staticPrimitive, nullptr);
    EXPECT_EQ(messages(), (std::vector<std::string>{"disp has no underlying mesh !"}));
}

// Checks the settings an instance ends up with after a frame set-up, for global and local settings
// and for each way of turning bounds into a displacement range. Parameters stay set from one row
// to the next, so each row sets all those that vary.
TEST_F(DisplacedMeshScene, FrameSetUpTable) {
    Plugin* mesh = scene.square();
    Plugin* color = scene.texture("TexDispConstColor");
    Plugin* value = scene.texture("TexDispConstFloat");
    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(mesh));
    // The row with vector displacement needs a map channel that the square has. Channel 1 is one,
    // so no fallback changes the settings.
    scene.host.setParam(plugin, "map_channel", ParamItem::fromInt(1));
    const disptest::PublishedGlobals globals(scene.renderer());
    // The bounds are (0.2, 0.4, 0.6) and (1, 1, 1) in every row that uses them. As a scalar colour
    // the lower one gives 0.4. For vectors, red and green map from 0..1 to -1..1 and blue stays as
    // it is, so it gives (-0.6, -0.2, 0.6). A float texture takes the smallest component of the
    // lower bound and the largest of the upper one, 0.2 and 1. With amount -2 these become -0.4
    // and -2, and the ends swap so that the minimum stays below the maximum.
    struct Case {
        const char* name;
        Plugin* texture;
        int useGlobals, useBounds, vector;
        float amount, shift;
        Vector lo, hi;
    } cases[] = {
        {"globals double amount and shift", value, 1, 0, 0, 1.5f, 0.25f, {0, 0, 0.5f + 2 * 0.25f + 0.0f}, {0, 0, 0}},
        {"colour bounds, scalar", color, 0, 1, 0, 1.0f, 0.0f, {0, 0, 0.4f}, {0, 0, 1.0f}},
        {"colour bounds, vector", color, 0, 1, 1, 1.0f, 0.0f, {-0.6f, -0.2f, 0.6f}, {1, 1, 1}},
        {"float bounds take the extreme components", value, 0, 1, 0, 1.0f, 0.0f, {0, 0, 0.2f}, {0, 0, 1.0f}},
        {"negative amount keeps bounds ordered", value, 0, 1, 0, -2.0f, 0.0f, {0, 0, -2.0f}, {0, 0, -0.4f}},
    };
    // This value matters for the row without bounds, where the range comes from the texture
    // itself.
    scene.host.setParam(value, "value", ParamItem::fromFloat(0.25f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.host.setParam(plugin, c.texture == color ? "displacement_tex_color" : "displacement_tex_float",
                            ParamItem::fromPlugin(c.texture));
        // Empties the other texture slot, which may still hold the texture of an earlier row.
        scene.host.setParam(plugin, c.texture == color ? "displacement_tex_float" : "displacement_tex_color",
                            ParamItem::fromPlugin(nullptr));
        scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(c.useGlobals != 0));
        scene.host.setParam(plugin, "use_bounds", ParamItem::fromBool(c.useBounds != 0));
        scene.host.setParam(plugin, "vector_displacement", ParamItem::fromBool(c.vector != 0));
        scene.host.setParam(plugin, "displacement_amount", ParamItem::fromFloat(c.amount));
        scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(c.shift));
        scene.host.setParam(plugin, "min_bound", ParamItem::fromColor(Color(0.2f, 0.4f, 0.6f)));
        scene.host.setParam(plugin, "max_bound", ParamItem::fromColor(Color(1, 1, 1)));
        DisplacedMeshInstance* inst = compile();
        // Read from the instance, since the globals are merged into its own settings.
        const DisplacementSettings& s = inst->settings;
        // The globals double the amount (1.5 to 3) and the shift (0.25 to 0.5), and replace edge
        // length, view dependence and maximum subdivisions. The texture is constant, so both ends
        // of the range are 0.25 x 3 + 0.5 = 1.25.
        if (c.useGlobals) {
            EXPECT_EQ(s.displacement_amount, 3.0f);
            EXPECT_EQ(s.displacement_shift, 0.5f);
            EXPECT_EQ(s.edge_length, 9.0f);
            EXPECT_EQ(s.view_dep, 0);
            EXPECT_EQ(s.max_subdivs, 7);
            EXPECT_NEAR(s.minDisplacement.z, 0.25f * 3.0f + 0.5f, 1e-6f);
            EXPECT_NEAR(s.maxDisplacement.z, 0.25f * 3.0f + 0.5f, 1e-6f);
            continue;
        }
        expectNear(s.minDisplacement, c.lo, 1e-6f);
        expectNear(s.maxDisplacement, c.hi, 1e-6f);
        // The globals, with their edge length of 9, are still published in these rows. With
        // use_globals off the plug-in keeps its own default of 4.
        EXPECT_EQ(s.edge_length, 4.0f);
        ASSERT_NE(inst->staticPrimitive, nullptr);
    }
}

// Asks for channel 3, which neither mesh has. A mesh with another channel is displaced through
// that one; a mesh without channels loses its displacement but keeps the shift.
TEST_F(DisplacedMeshScene, MissingMapChannelMessagesAndFallbacks) {
    Plugin* withChannel = scene.square();
    Plugin* bare = scene.host.createPlugin("GeomStaticMesh", "bare");
    scene.host.setParam(bare, "vertices", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    scene.host.setParam(bare, "faces", ParamItem::intList({0, 1, 2}));
    Plugin* value = scene.texture("TexDispConstFloat");
    scene.host.setParam(value, "value", ParamItem::fromFloat(1.0f));
    scene.host.setParam(plugin, "displacement_tex_float", ParamItem::fromPlugin(value));
    scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(false));
    // The channel is checked for vector and 2D displacement, so one of them has to be on for the
    // messages to appear.
    scene.host.setParam(plugin, "vector_displacement", ParamItem::fromBool(true));
    scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(0.5f));
    scene.host.setParam(plugin, "map_channel", ParamItem::fromInt(3));

    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(withChannel));
    DisplacedMeshInstance* inst = compile();
    EXPECT_EQ(inst->settings.map_channel, 1);
    // A plug-in may have no name, and building a std::string from a null pointer is undefined.
    const std::string meshName = withChannel->getPluginName() ? withChannel->getPluginName() : "";
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "map_channel with index 3 for vector/2d displacement, specified in plug-in \"disp\" not "
                              "present in underlying mesh \"" + meshName + "\" !",
                              "Using map channel with index 1 instead !"}));

    // Ends the first frame and empties the log, so that the next comparison sees only the messages
    // of the second mesh.
    inst->clearGeometry(&scene.renderer());
    scene.renderer().log.clearMessages();
    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(bare));
    inst = compile();
    // The message names channel 3 again: the fallback to channel 1 in the first frame did not
    // overwrite the parameter.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "map_channel with index 3 for vector/2d displacement, specified in plug-in \"disp\" not "
                              "present in underlying mesh \"bare\" !",
                              "Turning off displacement for disp !"}));
    // With amount 0 and vector displacement off, the texture's value of 1 has no effect. Both ends
    // of the range fall together on the shift, 0.5 along the normal.
    EXPECT_EQ(inst->settings.displacement_amount, 0.0f);
    EXPECT_EQ(inst->settings.vector_displacement, 0);
    EXPECT_EQ(inst->settings.minDisplacement, Vector(0, 0, 0.5f));
    EXPECT_EQ(inst->settings.maxDisplacement, Vector(0, 0, 0.5f));
    // Shifted but undisplaced: a ray down hits z = 0.5.
    RayRecord ray;
    ray.origin = TracePoint(0.2, 0.2, 3.0);
    ray.dir = Vector(0, 0, -1);
    ASSERT_EQ(scene.renderer().collector.traceDynamic(ray), 1);
    EXPECT_NEAR(3.0 - ray.hitDistance, 0.5, 1e-5);
}

// Expanding the primitive reserves one ID per face of the mesh, degenerate or not, but makes
// children only for faces with an area. A second expansion must reuse the same IDs.
TEST_F(DisplacedMeshScene, ExpansionReservesIDsPerFaceAndSkipsDegenerateOnes) {
    // A strip of 100 faces, 3 of them without area.
    std::vector<Vector> vertices;
    std::vector<int> faces;
    for (int i = 0; i <= 50; ++i) {
        vertices.push_back(Vector(float(i), 0, 0));
        vertices.push_back(Vector(float(i), 1, 0));
    }
    for (int i = 0; i < 50; ++i) {
        // Corners of the square cell i: a and b on its left side, c and d on its right. Cell 2 has
        // vertices 4 to 7 and makes face 4 as (4, 6, 5) and face 5 as (5, 6, 7).
        const int a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        faces.insert(faces.end(), {a, c, b, b, c, d});
    }
    // Copies the second corner over the third: face 5 turns from (5, 6, 7) into (5, 6, 6).
    for (int f : {5, 40, 77}) faces[size_t(3 * f + 2)] = faces[size_t(3 * f + 1)];  // two equal corners
    Plugin* strip = scene.mesh(vertices, faces);
    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(strip));
    scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(false));
    DisplacedMeshInstance* inst = compile();
    StaticDisplacedMeshPrimitive* prim = inst->staticPrimitive;
    ASSERT_NE(prim, nullptr);
    SceneCollector& raycaster = scene.renderer().collector;
    // Reserving zero IDs takes none and returns the next free one, which makes the counter
    // readable before and after the expansion.
    const int before = raycaster.reserveIds(0);
    const int bytes = prim->generateChildren(&raycaster, 0);
    EXPECT_EQ(prim->firstID, before);
    EXPECT_EQ(raycaster.reserveIds(0), before + 100);
    EXPECT_EQ(prim->childCount, 97);
    EXPECT_EQ(bytes, 97 * kStaticDisplacedFaceBytes);
    // Freeing reports the same number of bytes as generating did, so a caller that adds up memory
    // comes back to where it began.
    EXPECT_EQ(prim->freeChildren(&raycaster, 0), bytes);
    // firstID is kept after the children are freed. Taking a new block on each expansion would use
    // up IDs every time the mesh is dropped and expanded again.
    prim->generateChildren(&raycaster, 0);
    EXPECT_EQ(prim->firstID, before);
    EXPECT_EQ(raycaster.reserveIds(0), before + 100);
    // IDs follow the face number and not the child's place in the array. The last of the 97
    // children has index 96 but stands for face 99, because three faces before it were skipped.
    EXPECT_EQ(prim->children[96].primitiveID, before + 99);
    prim->freeChildren(&raycaster, 0);
}

// The texture is 0.5 everywhere, so with amount 0.8 and shift 0.1 the square becomes a plane at z
// = 0.5, and the ray from z = 3 travels 2.5.
TEST_F(DisplacedMeshScene, ConstantTextureIsHitAtTheAnalyticHeightAndShadedOnTheFace) {
    useConstantPlane();
    DisplacedMeshInstance* inst = compile();
    ASSERT_NE(inst->staticPrimitive, nullptr);
    RayRecord ray;
    ray.origin = TracePoint(0.7, 0.2, 3.0);
    ray.dir = Vector(0, 0, -1);
    GeometryGenerator* hit = nullptr;
    ASSERT_EQ(scene.renderer().collector.traceDynamic(ray, &hit), 1);
    EXPECT_NEAR(3.0 - ray.hitDistance, 0.8 * 0.5 + 0.1, 1e-5);
    IntersectionData record;
    // Set-up works from the traced ray, so the trace has to come first.
    inst->staticPrimitive->setupHit(ray, record);
    EXPECT_EQ(record.faceIndex, 0);  // face (0, 1, 2) holds (0.7, 0.2)
    // The face has corners (0, 0), (1, 0) and (1, 1). The last weight is therefore y = 0.2, the
    // middle one x - y = 0.5, and the first is what remains, 0.3.
    EXPECT_NEAR(record.bary[0], 0.3f, 1e-5f);
    EXPECT_NEAR(record.bary[1], 0.5f, 1e-5f);
    EXPECT_NEAR(record.bary[2], 0.2f, 1e-5f);
    // The hit point lies on the displaced surface, while the face and its weights are those of the
    // undisplaced mesh.
    EXPECT_NEAR(record.point.z, 0.5, 1e-5);
    expectNear(normalize(record.normal), Vector(0, 0, 1), 1e-5f);
    EXPECT_EQ(record.shadeData, inst->staticPrimitive->getShadeData());
}

}  // namespace

namespace {

// Runs the constant plane through the 2D map and expects the same height, face and weights as the
// 3D path.
TEST_F(DisplacedMeshScene, TwoDimensionalPathHitsTheSampledHeight) {
    Plugin* mesh = scene.square();
    Plugin* value = scene.texture("TexDispConstFloat");
    scene.host.setParam(value, "value", ParamItem::fromFloat(0.5f));
    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(mesh));
    scene.host.setParam(plugin, "displacement_tex_float", ParamItem::fromPlugin(value));
    scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(false));
    scene.host.setParam(plugin, "displace_2d", ParamItem::fromBool(true));
    scene.host.setParam(plugin, "vector_displacement", ParamItem::fromBool(true));  // 2D wins
    scene.host.setParam(plugin, "map_channel", ParamItem::fromInt(1));
    // The resolution counts samples along a side, and cells lie between samples, so 17 samples
    // give 16 cells.
    scene.host.setParam(plugin, "resolution", ParamItem::fromInt(17));
    scene.host.setParam(plugin, "displacement_amount", ParamItem::fromFloat(0.8f));
    scene.host.setParam(plugin, "displacement_shift", ParamItem::fromFloat(0.1f));
    // Has to come before compile: the frame set-up makes one sampling context per render thread.
    scene.renderer().setThreadCount(2);
    DisplacedMeshInstance* inst = compile();
    ASSERT_NE(inst->staticPrimitive2d, nullptr);
    EXPECT_EQ(inst->staticPrimitive, nullptr);
    ASSERT_NE(inst->map, nullptr);
    EXPECT_EQ(inst->map->cells, 16);
    // No bounds are given, so the range comes from the sampled map. Each sample is 0.5, which
    // gives 0.5 x 0.8 + 0.1 = 0.5 at both ends.
    EXPECT_NEAR(inst->settings.minDisplacement.z, 0.5f, 1e-6f);
    EXPECT_NEAR(inst->settings.maxDisplacement.z, 0.5f, 1e-6f);
    RayRecord ray;
    ray.origin = TracePoint(0.7, 0.2, 3.0);
    ray.dir = Vector(0, 0, -1);
    ASSERT_EQ(scene.renderer().collector.traceDynamic(ray), 1);
    EXPECT_NEAR(3.0 - ray.hitDistance, 0.8 * 0.5 + 0.1, 1e-5);
    IntersectionData record;
    inst->staticPrimitive2d->setupHit(ray, record);
    EXPECT_EQ(record.faceIndex, 0);
    EXPECT_NEAR(record.bary[1], 0.5f, 1e-5f);
    EXPECT_NEAR(record.bary[2], 0.2f, 1e-5f);
    expectNear(normalize(record.normal), Vector(0, 0, 1), 1e-5f);
}

// Water levels: the 2D map's water flag is on only above -1e29.
TEST_F(DisplacedMeshScene, WaterLevelFlagOfTheMap) {
    Plugin* mesh = scene.square();
    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(mesh));
    scene.host.setParam(plugin, "displace_2d", ParamItem::fromBool(true));
    scene.host.setParam(plugin, "map_channel", ParamItem::fromInt(1));
    scene.host.setParam(plugin, "resolution", ParamItem::fromInt(5));
    // The parameter's default of -1e30 means no clipping. The comparison is strict, so -1e29
    // itself still counts as off and -1e28 is the first value here that turns the flag on.
    for (const auto& c : {std::pair<float, int>{-1e30f, 0}, {-1e29f, 0}, {-1e28f, 1}}) {
        scene.host.setParam(plugin, "water_level", ParamItem::fromFloat(c.first));
        // No displacement texture is set in this test; the map is built all the same.
        DisplacedMeshInstance* inst = compile();
        ASSERT_NE(inst->map, nullptr);
        EXPECT_EQ(inst->map->waterLevelOn, c.second) << c.first;
        // Releases this frame's geometry before the next water level is compiled.
        inst->clearGeometry(&scene.renderer());
    }
}

}  // namespace

namespace {

// Three motion samples give two segments with one moving primitive each. The second covers the
// time from 0.5 to 1.
TEST_F(DisplacedMeshScene, MotionSamplesMakeMovingPrimitivesWithSharedEdgeRates) {
    Plugin* mesh = scene.square();
    Plugin* linear = scene.texture("TexDispLinear");
    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(mesh));
    scene.host.setParam(plugin, "displacement_tex_color", ParamItem::fromPlugin(linear));
    scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(false));
    // Without view dependence the edge length is measured in the units of the mesh, so the
    // expected rates follow from the side lengths alone.
    scene.host.setParam(plugin, "view_dep", ParamItem::fromInt(0));
    scene.host.setParam(plugin, "edge_length", ParamItem::fromFloat(0.3f));
    DisplacedMeshInstance* inst = compile(3);
    ASSERT_EQ(inst->movingCount, 2);
    EXPECT_EQ(inst->staticPrimitive, nullptr);
    SceneCollector& raycaster = scene.renderer().collector;
    MovingDisplacedMeshPrimitive* prim = inst->movingPrimitives[1];
    EXPECT_EQ(prim->bbox().t0, 0.5f);
    EXPECT_EQ(prim->bbox().t1, 1.0f);
    const int bytes = prim->generateChildren(&raycaster, 0);
    ASSERT_EQ(prim->childCount, 2);
    EXPECT_EQ(bytes, 2 * kMovingDisplacedFaceBytes);
    // Faces (0, 1, 2) and (0, 2, 3) share the diagonal 0-2: side 2-0 of the first, side 0-1 of
    // the second; its length sqrt(2) over 0.3.
    EXPECT_EQ(prim->children[0].rates[2], prim->children[1].rates[0]);
    // A rate is the side's length over edge_length and is not rounded: about 4.71 for the diagonal
    // and 3.33 for a side of length 1. The shared side is compared for exact equality above,
    // because two different rates would split it at different points and open cracks between the
    // faces.
    EXPECT_NEAR(prim->children[0].rates[2], std::sqrt(2.0f) / 0.3f, 1e-4f);
    EXPECT_NEAR(prim->children[0].rates[0], 1.0f / 0.3f, 1e-4f);
    EXPECT_EQ(prim->freeChildren(&raycaster, 0), bytes);
}

}  // namespace
