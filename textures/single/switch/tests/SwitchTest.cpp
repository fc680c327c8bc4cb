// The switch textures on a scene of three meshes at x = 0, 10 and 20, each its own object with
// the key its geometry reports: the value listed for the hit's object, the default otherwise.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/mesh/tests/geomplugin/MeshScene.h"
#include "qutils/ParamValue.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// SetUp leaves a render and a frame open with all three instances compiled, so a test only has to
// create its switch, set the parameters, call refresh() and shade through hitOn(). Both vectors
// share the index i: placed[i] is the instance made from meshes[i], and hitOn(i) aims at it.
class SwitchScene : public meshtest::MeshScene {
protected:
    void SetUp() override {
        MeshScene::SetUp();
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexSwitch.so"), nullptr);
        ASSERT_NE(host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexValueFixtures.so"), nullptr);
        meshes = {mesh, createSquare("second"), createSquare("third")};
        host.renderBegin();
        host.frameBegin(0.0);
        // Each square gets its own instance, moved 10 * i along x, so a ray aimed at one cannot be
        // mistaken for a hit on another. The instance is kept in placed because its source has to
        // delete it later.
        for (int i = 0; i < 3; ++i) {
            QuilStaticGeometry* inst = source(meshes[i])->newInstance(&material, nullptr, 0, nullptr, &lights,
                                                                     TraceTransform(1), 0, nullptr, 1);
            const TraceTransform at = meshtest::translation(10.0 * i, 0, 0);
            const double time = 0.0;
            inst->compileGeometry(&renderer(), &at, &time, 1);
            placed.push_back(inst);
        }
    }
    // The order matters: an instance is cleared before its own source deletes it, and both steps
    // come before the base teardown because they still use the renderer and the sources.
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            placed[i]->clearGeometry(&renderer());
            source(meshes[i])->deleteInstance(placed[i]);
        }
        MeshScene::TearDown();
    }

    // The shading context of a hit on mesh i.
    QuilContext hitOn(int i) {
        // The ray goes down at x = 10 * i + 0.5, y = 0.25, so hitOn(2) aims at x = 20.5. The check
        // is an EXPECT because the fatal ASSERT form cannot be used in a function that returns a
        // value.
        QuilContext rc;
        IntersectionData hit;
        EXPECT_TRUE(shootDown(10.0 * i + 0.5, 0.25, 0.0f, hit, rc));
        return rc;
    }
    // Serves every fixture type whose parameter is called "value"; the kind of ParamItem passed
    // has to suit the type created.
    Plugin* valued(const char* type, const ParamItem& value) {
        Plugin* p = host.createPlugin(type);
        host.setParam(p, "value", value);
        return p;
    }
    // Keeps the order of the plugins, which matters because a switch pairs its lists by index:
    // entry k of "nodes" belongs to entry k of "textures".
    void list(Plugin* p, const char* name, const std::vector<Plugin*>& plugins) {
        std::vector<ParamItem> items;
        for (Plugin* q : plugins) items.push_back(ParamItem::fromPlugin(q));
        host.setParam(p, name, ParamItem::list(items));
    }
    // Caches the parameters of a switch created after the scene's frame began.
    void refresh() {
        // Ending the frame that SetUp opened keeps begins and ends paired. Call this after the
        // last setParam and before the first evaluation.
        host.frameEnd();
        host.frameBegin(0.0);
    }

    std::vector<Plugin*> meshes;
    std::vector<QuilStaticGeometry*> placed;
};

// The cast relies on the ID alone, so pass only plugins known to be colour textures; a UVW
// generator answers this ID as well.
TextureInterface* colorOf(Plugin* p) { return static_cast<TextureInterface*>(p->getInterface(0x77780002)); }

// The nodes are listed as 2, 0, 1, so the list position differs from the mesh index for every
// mesh. A switch that used the mesh number as the index would return blue for mesh 0, whose own
// entry is red.
TEST_F(SwitchScene, NodesInAnyOrderFindTheirTextures) {
    Plugin* sw = host.createPlugin("TexSwitch");
    Plugin* red = valued("TexValueColor", ParamItem::fromAColor({1, 0, 0, 1}));
    Plugin* green = valued("TexValueColor", ParamItem::fromAColor({0, 1, 0, 1}));
    Plugin* blue = valued("TexValueColor", ParamItem::fromAColor({0, 0, 1, 1}));
    // Only blue has a bump vector, so reading it back on mesh 2 shows that the bump lookup picks
    // the same entry as the colour lookup.
    host.setParam(blue, "bump", ParamItem::fromVector(Vector(0, 0, 3)));
    list(sw, "nodes", {meshes[2], meshes[0], meshes[1]});
    list(sw, "textures", {blue, red, green});
    refresh();
    const AColor expected[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        QuilContext rc = hitOn(i);
        EXPECT_EQ(colorOf(sw)->getTexColor(rc), expected[i]) << i;
    }
    QuilContext rc = hitOn(2);
    EXPECT_EQ(colorOf(sw)->getTexBumpVector(rc), Vector(0, 0, 3));
}

// With no nodes and no default texture, each type falls back to its own constant: opaque black, 0,
// Matrix(1.0f) or Transform(1). The fifth switch has only a default texture and returns that
// texture's colour.
TEST_F(SwitchScene, WithoutEntriesEveryPointGetsTheDefault) {
    Plugin* color = host.createPlugin("TexSwitch");
    Plugin* number = host.createPlugin("TexSwitchFloat");
    Plugin* matrix = host.createPlugin("TexSwitchMatrix");
    Plugin* transform = host.createPlugin("TexSwitchTransform");
    Plugin* withDefault = host.createPlugin("TexSwitch");
    host.setParam(withDefault, "default_texture",
                  ParamItem::fromPlugin(valued("TexValueColor", ParamItem::fromAColor({0.5f, 0.25f, 0, 1}))));
    refresh();
    QuilContext rc = hitOn(0);
    EXPECT_EQ(colorOf(color)->getTexColor(rc), AColor(0, 0, 0, 1));
    EXPECT_EQ(colorOf(withDefault)->getTexColor(rc), AColor(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(static_cast<TextureFloatInterface*>(number->getInterface(0x7782F8E5))->getTexFloat(rc), 0.0f);
    EXPECT_EQ(static_cast<TextureMatrixInterface*>(matrix->getInterface(0x7782F8E7))->getTexMatrix(rc), Matrix(1.0f));
    EXPECT_EQ(static_cast<TextureTransformInterface*>(transform->getInterface(0x7782F8E9))->getTexTransform(rc),
              Transform(1));
    // The bounds of a colour switch without entries are zero whatever its default is.
    AColor lo(1, 1, 1, 1), hi(1, 1, 1, 1);
    // Both bounds start at 1, so the zeros expected below can only come from the call itself.
    colorOf(withDefault)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0, 0, 0, 0));
    EXPECT_EQ(hi, AColor(0, 0, 0, 0));
}

// The three possible results have different colours: black for the listed float texture, green for
// the valid entry and white for the default. A wrong entry that fell through to the default would
// show up as white.
TEST_F(SwitchScene, WrongTypeEntryGivesOpaqueBlackNotTheDefault) {
    Plugin* sw = host.createPlugin("TexSwitch");
    list(sw, "nodes", {meshes[0], meshes[1]});
    list(sw, "textures", {valued("TexValueFloat", ParamItem::fromFloat(0.5f)),
                          valued("TexValueColor", ParamItem::fromAColor({0, 1, 0, 1}))});
    host.setParam(sw, "default_texture",
                  ParamItem::fromPlugin(valued("TexValueColor", ParamItem::fromAColor({1, 1, 1, 1}))));
    refresh();
    QuilContext first = hitOn(0), second = hitOn(1), third = hitOn(2);
    EXPECT_EQ(colorOf(sw)->getTexColor(first), AColor(0, 0, 0, 1));
    EXPECT_EQ(colorOf(sw)->getTexColor(second), AColor(0, 1, 0, 1));
    EXPECT_EQ(colorOf(sw)->getTexColor(third), AColor(1, 1, 1, 1));  // not listed
    // A context that no ray has filled has no object to look up, so it takes the same path as an
    // object that is not listed.
    QuilContext nowhere;
    EXPECT_EQ(colorOf(sw)->getTexColor(nowhere), AColor(1, 1, 1, 1));  // no shade data
}

// A UVW generator answers the colour texture's ID too, but it is no colour texture: its entry
// gives opaque black like any entry of the wrong type, and a switch whose entries are all such
// reports the bounds of an empty one, not inverted ones.
TEST_F(SwitchScene, GeneratorEntriesAreNoTextures) {
    ASSERT_NE(host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so"), nullptr);
    Plugin* sw = host.createPlugin("TexSwitch");
    Plugin* number = host.createPlugin("TexSwitchFloat");
    list(sw, "nodes", {meshes[0]});
    list(sw, "textures", {host.createPlugin("UVWGenFixture")});
    list(number, "nodes", {meshes[0]});
    // The opposite mismatch to the test above: a colour texture listed in a float switch. It must
    // not contribute to the float bounds.
    list(number, "textures", {valued("TexValueColor", ParamItem::fromAColor({0, 1, 0, 1}))});
    refresh();
    QuilContext rc = hitOn(0);
    EXPECT_EQ(colorOf(sw)->getTexColor(rc), AColor(0, 0, 0, 1));
    AColor lo(1, 1, 1, 1), hi(1, 1, 1, 1);
    colorOf(sw)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0, 0, 0, 0));
    EXPECT_EQ(hi, AColor(0, 0, 0, 0));
    // Starting at 1 rather than 0 makes the test fail if the bounds are left unwritten.
    float low = 1, high = 1;
    static_cast<TextureFloatInterface*>(number->getInterface(0x7782F8E5))->getTexFloatBounds(low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
}

// This switch takes plain integers in "values" and "default" instead of textures. Mesh 2 is listed
// but index 2 has no value, so it gets the default 9, as an unlisted object would.
TEST_F(SwitchScene, IntegerValuesShorterThanNodes) {
    Plugin* sw = host.createPlugin("TexSwitchInt");
    list(sw, "nodes", {meshes[0], meshes[1], meshes[2]});
    host.setParam(sw, "values", ParamItem::intList({5, 7}));
    host.setParam(sw, "default", ParamItem::fromInt(9));
    refresh();
    auto* ints = static_cast<TextureIntInterface*>(sw->getInterface(0x7782F8EA));
    ASSERT_NE(ints, nullptr);
    const int expected[3] = {5, 7, 9};
    for (int i = 0; i < 3; ++i) {
        QuilContext rc = hitOn(i);
        EXPECT_EQ(ints->getTexInt(rc), expected[i]) << i;
    }
}

// The bounds are the union of the listed entries, -2 and 3. The default of 100 stays out of them,
// although a point on the unlisted mesh 2 would receive it.
TEST_F(SwitchScene, FloatBoundsJoinTheListedTextures) {
    Plugin* sw = host.createPlugin("TexSwitchFloat");
    Plugin* low = valued("TexValueFloat", ParamItem::fromFloat(-2.0f));
    Plugin* high = valued("TexValueFloat", ParamItem::fromFloat(3.0f));
    list(sw, "nodes", {meshes[1], meshes[0]});
    list(sw, "textures", {low, high});
    host.setParam(sw, "default_texture", ParamItem::fromPlugin(valued("TexValueFloat", ParamItem::fromFloat(100))));
    refresh();
    auto* number = static_cast<TextureFloatInterface*>(sw->getInterface(0x7782F8E5));
    float lo, hi;
    number->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, -2.0f);
    EXPECT_EQ(hi, 3.0f);
    // Mesh 1 is first in "nodes", so it pairs with low and gives -2.
    QuilContext rc = hitOn(1);
    EXPECT_EQ(number->getTexFloat(rc), -2.0f);
}

// Only mesh 1 is listed, so the hit on mesh 0 checks the fallback of a switch that does have
// entries: the same Matrix(1.0f) and Transform(1) that an empty switch gives.
TEST_F(SwitchScene, MatrixAndTransformValues) {
    Plugin* matrix = host.createPlugin("TexSwitchMatrix");
    Plugin* transform = host.createPlugin("TexSwitchTransform");
    const Matrix scaled(2.0f);
    const Transform moved(Matrix(1.0f), Vector(1, 2, 3));
    list(matrix, "nodes", {meshes[1]});
    list(matrix, "textures", {valued("TexValueMatrix", ParamItem::fromMatrix(scaled))});
    list(transform, "nodes", {meshes[1]});
    list(transform, "textures", {valued("TexValueTransform", ParamItem::fromTransform(moved))});
    refresh();
    QuilContext rc = hitOn(1), other = hitOn(0);
    auto* m = static_cast<TextureMatrixInterface*>(matrix->getInterface(0x7782F8E7));
    auto* t = static_cast<TextureTransformInterface*>(transform->getInterface(0x7782F8E9));
    EXPECT_EQ(m->getTexMatrix(rc), scaled);
    EXPECT_EQ(m->getTexMatrix(other), Matrix(1.0f));
    EXPECT_EQ(t->getTexTransform(rc), moved);
    EXPECT_EQ(t->getTexTransform(other), Transform(1));
}

}  // namespace
