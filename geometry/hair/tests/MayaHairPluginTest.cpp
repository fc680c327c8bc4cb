// GeomMayaHair: the library and its listing, keyframes, side tables, list consistency, and the
// instance's primitives (the test's own copy of the plug-in classes).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/tests/CommandOutput.h"
#include "geometry/hair/plugin/MayaHairInstance.h"
#include "geometry/hair/plugin/MayaHairPrimitive.h"
#include "geometry/hair/tests/MayaHairScene.h"

using namespace hairtest;
using quiltest::commandOutput;
using quiltest::definedDynamicSymbols;

TEST(GeomMayaHairLibrary, ExportsGetLibDescOnlyAndListsItsParameters) {
    // The whole set is compared, so one more exported symbol fails the test just as a missing
    // getLibDesc does.
    EXPECT_EQ(definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_GeomHair.so"), std::set<std::string>{"getLibDesc"});
    MayaHairScene scene(true);
    QuilPluginDesc* desc = scene.host.findPluginDesc(uint64_t(2010021001));
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->getName(), "GeomMayaHair");
    EXPECT_EQ(desc->supportsInterface(InterfaceIDs::StaticGeomSource), 1);
    EXPECT_EQ(desc->supportsInterface(InterfaceIDs::QuilPlugin), 1);
    EXPECT_EQ(desc->supportsInterface(InterfaceIDs::GeomGen), 0);
    // The variable is removed from the environment so that the caller's own plug-in setting cannot
    // affect the listing. The output is compared character by character, so a change to a
    // parameter's order, type, default or description has to be repeated here, spacing included.
    EXPECT_EQ(commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR
                            " GeomMayaHair 2>/dev/null"),
              "Parameters for plugin 'GeomMayaHair'\n"
              "  num_hair_vertices: integer, unlimited list, A list of the number of hair vertices, one for each hair "
              "strand.\n"
              "  hair_vertices: vector, unlimited list, A list with the positions of the hair vertices in object "
              "space. The number of elements should be equal to the sum of the elements of the num_hair_vertices "
              "parameter.\n"
              "  widths: float, unlimited list, The width of the hair strands at each vertex.Should have the same "
              "number of elements as hair_vertices.\n"
              "  colors: color, unlimited list, Color values for each hair vertex.Should have the same number of "
              "elements as hair_vertices.\n"
              "  incandescence: color, unlimited list, Incandescence values for each hair vertex.Should have the same "
              "number of elements as hair_vertices.\n"
              "  transparency: color, unlimited list, Transparency values for each hair vertex.Should have the same "
              "number of elements as hair_vertices.\n"
              "  opacity: float = 1, The Maya hair shader does not allow for different transparency on each hair "
              "vertex. Instead it uses a single opacity parameter for all of them.\n");
}

TEST(GeomMayaHairKeyframes, SharedWithinTheTimeToleranceAndGrownBySteps) {
    MayaHairScene scene(false);
    scene.set("num_hair_vertices", ParamItem::intList({3, 2}));
    scene.set("hair_vertices", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    scene.set("widths", ParamItem::floatList({0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));
    scene.set("opacity", ParamItem::fromFloat(0.25f));
    scene.begin();
    GeomMayaHairPlugin* plugin = scene.plugin();

    MayaHairKeyframe& first = plugin->getKeyframe(0.5);
    // The two times are 0.5e-8 apart and must give the very same object, which is why addresses
    // are compared and not contents.
    MayaHairKeyframe& same = plugin->getKeyframe(0.5 + 0.5e-8);
    EXPECT_EQ(&first, &same);
    EXPECT_EQ(plugin->keyframeCount(), 1);
    // The opacity is stored turned round and spread over the channels: 1 - 0.25 = 0.75 in each.
    EXPECT_EQ(first.opacityColor, Color(0.75f, 0.75f, 0.75f));
    ASSERT_EQ(first.strandOffsets.count, 2);
    // An offset is the sum of the vertex counts before the strand: strand 0 starts at 0, strand 1
    // after the three vertices of strand 0.
    EXPECT_EQ(first.strandOffsets[0], 0);
    EXPECT_EQ(first.strandOffsets[1], 3);
    // The whole lists are shared with the parameters, not copied.
    EXPECT_EQ(first.hairVertices.data, scene.host.getParam(scene.hair, "hair_vertices")->getVectorList(0.5).data);

    // The 127 times from 2 to 128 are all new, so with the keyframe at 0.5 there are 128, which
    // fills the capacity exactly.
    for (int i = 1; i < 128; ++i) plugin->getKeyframe(1.0 + i);
    EXPECT_EQ(plugin->keyframeCount(), 128);
    EXPECT_EQ(plugin->keyframeCapacity(), 128);
    // The 129th keyframe no longer fits and makes the array grow from 128 to 256 places.
    plugin->getKeyframe(1000.0);
    EXPECT_EQ(plugin->keyframeCapacity(), 256);

    // The end of the frame drops the keyframes with their storage, and the side tables too, so
    // references such as first must not be used after this line.
    scene.host.frameEnd();
    EXPECT_EQ(plugin->keyframeCount(), 0);
    EXPECT_EQ(plugin->keyframeCapacity(), 0);
    EXPECT_EQ(plugin->sideTables.cosines, nullptr);
    EXPECT_EQ(plugin->sideTables.sines, nullptr);
    // The frame was ended on the host directly, so the scene still counts it as open: begin()
    // calls frameEnd once more, now with nothing left to drop, and then starts a new frame for the
    // destructor to end.
    scene.begin();
}

TEST(GeomMayaHairKeyframes, FrameBeginBuildsFourSideSamples) {
    MayaHairScene scene(false);
    scene.begin();
    const HairSideTables& t = scene.plugin()->sideTables;
    ASSERT_EQ(t.numSides, 4);
    const float cosines[4] = {1, 0, -1, 0}, sines[4] = {0, 1, 0, -1};
    for (int i = 0; i < 4; ++i) {
        // The samples are the cosine and sine of i quarter turns. The tolerance is needed because
        // a quarter turn has no exact float value, so the zeros come out as tiny numbers.
        EXPECT_NEAR(t.cosines[i], cosines[i], 1.5e-7);
        EXPECT_NEAR(t.sines[i], sines[i], 1.5e-7);
    }
}

TEST(GeomMayaHairKeyframes, ListsThatDisagreeInLengthAreMadeSafe) {
    MayaHairScene scene(false);
    // Strand 1 runs past the four vertices, strand 2 has a negative count; widths and colours
    // are short.
    scene.set("num_hair_vertices", ParamItem::intList({2, 5, -1}));
    scene.set("hair_vertices", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    scene.set("widths", ParamItem::floatList({0.5f}));
    scene.set("colors", ParamItem::colorList({Color(0.1f, 0.2f, 0.3f)}));
    scene.begin();
    MayaHairKeyframe& k = scene.plugin()->getKeyframe(0.0);
    ASSERT_EQ(k.numHairVertices.count, 3);
    EXPECT_EQ(k.numHairVertices[0], 2);
    // Strand 0 takes vertices 0 and 1, which leaves two for strand 1 where it asks for five. Its
    // count becomes 0 and its entry stays, so the strand numbers do not shift.
    EXPECT_EQ(k.numHairVertices[1], 0);
    EXPECT_EQ(k.numHairVertices[2], 0);
    ASSERT_EQ(k.widths.count, 4);
    EXPECT_EQ(k.widths[0], 0.5f);
    // Widths are filled up to the four vertices; a filled-in width is 0, while a filled-in colour
    // is white.
    EXPECT_EQ(k.widths[3], 0.0f);
    ASSERT_EQ(k.colors.count, 4);
    EXPECT_EQ(k.colors[0], Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(k.colors[1], Color(1, 1, 1));
    // Neither of these two lists was set, yet incandescence is filled to one entry for each vertex
    // and transparency stays empty.
    EXPECT_EQ(k.incandescence.count, 4);
    EXPECT_EQ(k.transparency.count, 0);
    int warnings = 0;
    for (const auto& m : scene.renderer().log.getMessages())
        warnings += m.text ==
                    "GeomMayaHair \"hair\": the hair lists do not agree in length; strands that run past hair_vertices "
                    "or have a negative vertex count are left out, missing widths are 0 and missing colours take "
                    "their defaults";
    // The strand that runs past the vertices, the negative count and the short lists together give
    // one message, not one each.
    EXPECT_EQ(warnings, 1);

    // The instance expands only the readable strand.
    MayaHairInstance* inst = static_cast<MayaHairInstance*>(scene.compile());
    ASSERT_NE(inst->primitives.staticPrimitive, nullptr);
    RayRecord ray;
    ray.origin = TracePoint(0.5, 0.0, -5.0);
    ray.dir = Vector(0, 0, 1);
    IntersectionData hit;
    // The ray at x = 0.5 meets strand 0 between its vertices at x = 0 and x = 1.
    ASSERT_EQ(scene.rayServer().intersect(ray, hit), 1);
    // The strand table keeps an entry for the two left-out strands as well, hence 3.
    EXPECT_EQ(inst->primitives.staticPrimitive->strands.count, 3);
}

TEST(MayaHairInstance, PrimitivesPerMotionInterval) {
    MayaHairScene scene(false);
    scene.set("num_hair_vertices", ParamItem::intList({2}));
    scene.set("hair_vertices", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}}));
    scene.set("widths", ParamItem::floatList({0.1f, 0.2f}));
    scene.begin();

    MayaHairInstance* one = static_cast<MayaHairInstance*>(scene.compile());
    ASSERT_NE(one->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(one->primitives.movingPrimitives, nullptr);
    EXPECT_EQ(scene.rayServer().primitiveCount(), 1);
    const StaticBox box = one->primitives.staticPrimitive->bbox();
    // Each vertex is enlarged by its own width: x runs from 0 - 0.1 to 1 + 0.2, and y and z take
    // the larger of the two, 0.2.
    EXPECT_EQ(box.pmin, Vector(-0.1f, -0.2f, -0.2f));
    EXPECT_EQ(box.pmax, Vector(1.2f, 0.2f, 0.2f));

    MayaHairInstance* three =
        static_cast<MayaHairInstance*>(scene.compile({TraceTransform(1), translation(0, 1, 0), translation(0, 3, 0)}));
    EXPECT_EQ(three->primitives.staticPrimitive, nullptr);
    // Three samples at times 0, 0.5 and 1 bound two intervals, and each interval has its own
    // moving primitive.
    ASSERT_EQ(three->primitives.movingCount, 2);
    // The first instance is still registered with its static primitive, so the collector holds 1 +
    // 2 = 3.
    EXPECT_EQ(scene.rayServer().primitiveCount(), 3);
    const float times[2][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}};
    for (int i = 0; i < 2; ++i) {
        const MovingBox b = three->primitives.movingPrimitives[i]->bbox();
        EXPECT_EQ(b.t0, times[i][0]);
        EXPECT_EQ(b.t1, times[i][1]);
    }
    // Interval 1 moves 2 in y over half a frame: velocity 4, base at time 0 = 1 - 4 * 0.5.
    const MovingBox b = three->primitives.movingPrimitives[1]->bbox();
    EXPECT_FLOAT_EQ(b.velocity.pmin.y, 4.0f);
    // The position box is carried back to time 0 and is not the box at the interval's start: the
    // strand's y is -1 there, and -1 + 4 * 0.5 = 1 at time 0.5. The width adds 0.2.
    EXPECT_FLOAT_EQ(b.position.pmax.y, -1.0f + 0.2f);

    // A sample count of 0 creates nothing.
    QuilStaticGeometry* none = scene.source()->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1),
                                                           0, nullptr, 1);
    // With a count of 0 the transforms and times may be null.
    none->compileGeometry(&scene.renderer(), nullptr, nullptr, 0);
    EXPECT_EQ(static_cast<MayaHairInstance*>(none)->primitives.staticPrimitive, nullptr);
    EXPECT_EQ(static_cast<MayaHairInstance*>(none)->primitives.movingPrimitives, nullptr);
    // This instance was made without scene.compile(), so the scene does not know it and the test
    // has to delete it itself.
    scene.source()->deleteInstance(none);

    // Clearing deletes the primitives and unregisters them.
    one->clearGeometry(&scene.renderer());
    EXPECT_EQ(one->primitives.staticPrimitive, nullptr);
    // One of the three primitives is gone, the two moving ones stay. The scene's destructor clears
    // this instance again, so clearing twice has to work.
    EXPECT_EQ(scene.rayServer().primitiveCount(), 2);
}

TEST(MayaHairInstance, VertexCountChangeKeepsTheIntervalsShape) {
    MayaHairScene scene(false);
    // The keys lie at the same times as the two motion samples, so the interval starts with two
    // vertices and ends with three.
    scene.host.setParamKeys(scene.hair, "num_hair_vertices",
                            {{0.0, ParamItem::intList({2})}, {1.0, ParamItem::intList({3})}});
    scene.host.setParamKeys(
        scene.hair, "hair_vertices",
        {{0.0, ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}})},
         {1.0, ParamItem::vectorList({{0, 5, 0}, {1, 5, 0}, {2, 5, 0}})}});
    scene.set("widths", ParamItem::floatList({0.1f, 0.1f, 0.1f}));
    scene.begin();
    // Both transforms are the identity, so any velocity in the box could only come from the
    // vertices.
    MayaHairInstance* inst = static_cast<MayaHairInstance*>(scene.compile({TraceTransform(1), TraceTransform(1)}));
    ASSERT_EQ(inst->primitives.movingCount, 1);
    MayaHairPrimitive<1>* p = inst->primitives.movingPrimitives[0];
    // Two vertices cannot be paired with three, so the interval uses its first vertex list at both
    // ends. Without this the step from y = 0 to y = 5 would show up as a velocity.
    EXPECT_EQ(p->nextKeyframe.hairVertices.data, p->keyframe.hairVertices.data);
    const MovingBox b = p->bbox();
    EXPECT_EQ(b.velocity.pmin, Vector(0, 0, 0));
    EXPECT_EQ(b.velocity.pmax, Vector(0, 0, 0));
}
