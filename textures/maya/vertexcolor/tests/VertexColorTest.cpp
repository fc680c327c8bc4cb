// The vertex colour textures: corners read from lists (and counted as missing where the lists
// fall short), a map channel, a named colour set of the shade data, and the default colour added
// by the weight of what is missing.
#include <vector>

#include "textures/maya/nodes/tests/MayaNodeScene.h"
#include "textures/maya/vertexcolor/tests/VertexColorShadeData.h"

using namespace mayatest;

namespace {

// Colours red, green, blue; two alphas; face 0 = (0, 1, 2), face 1 = (2, -1, 0), face 2 = (1, 5)
// and nothing more.
Plugin* meshColors(NodeScene& scene, bool withAlphas = true) {
    // The list lengths differ on purpose: index 2 has a colour but no alpha, index 5 lies past
    // both lists, and eight entries leave face 2 without its third corner.
    Plugin* p = scene.node("TexMeshVertexColor");
    scene.set(p, "colors", ParamItem::colorList({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    if (withAlphas) scene.set(p, "alphas", ParamItem::floatList({0.5f, 0.25f}));
    scene.set(p, "faces", ParamItem::intList({0, 1, 2, 2, -1, 0, 1, 5}));
    return p;
}

// The tolerance absorbs rounding in blended values; the label tells which case and channel failed.
void expectColor(const AColor& got, const AColor& expected, const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.color[k], expected.color[k], 1e-6f) << what << " channel " << k;
    EXPECT_NEAR(got.alpha, expected.alpha, 1e-6f) << what << " alpha";
}

// Checks colour and missing weight together for each face, since both must agree on which corners
// have a colour, then the bounds and the state after the lists are released.
TEST(TexMeshVertexColor, CornersBlendAndMissingCornersWeigh) {
    struct Case {
        const char* what;
        int face;
        Vector bary;
        AColor color;
        float missing;
    } cases[] = {
        {"all corners set; alpha 1 past the alphas", 0, {0.2f, 0.3f, 0.5f}, {0.2f, 0.3f, 0.5f, 0.675f}, 0.0f},
        {"a negative corner: black, alpha 1", 1, {0.5f, 0.25f, 0.25f}, {0.25f, 0.0f, 0.5f, 0.875f}, 0.25f},
        {"a corner past the colours and a face cut short", 2, {0.5f, 0.3f, 0.2f}, {0.0f, 0.5f, 0.0f, 0.625f}, 0.5f},
        {"a face past the list", 99, {0.5f, 0.3f, 0.2f}, {0, 0, 0, 1}, 1.0f},
        {"a negative face", -1, {0.5f, 0.3f, 0.2f}, {0, 0, 0, 1}, 1.0f},
    };
    NodeScene scene;
    Plugin* p = meshColors(scene);
    // The same colours and faces without alphas, so a difference in alpha can only come from the
    // missing list.
    Plugin* opaque = meshColors(scene, false);
    for (const Case& c : cases) {
        scene.rc().faceIndex = c.face;
        scene.rc().bary = c.bary;
        // For face 1 the corners are blue, black and red, so the colour is 0.5 blue plus 0.25 red.
        // Its alpha is 0.5 * 1 + 0.25 * 1 + 0.25 * 0.5 = 0.875, as index 2 and index -1 both fall
        // back to alpha 1.
        expectColor(scene.colorOf(p), c.color, c.what);
        // Face 2 lacks a colour at corner 1 (index 5) and corner 2 (no entry), so its missing
        // weight is 0.3 + 0.2 = 0.5.
        EXPECT_NEAR(scene.floatOf(p), c.missing, 1e-6f) << c.what;
    }
    // Without alphas every corner is opaque.
    scene.rc().faceIndex = 0;
    scene.rc().bary = Vector(0.2f, 0.3f, 0.5f);
    expectColor(scene.colorOf(opaque), AColor(0.2f, 0.3f, 0.5f, 1.0f), "no alphas");

    AColor lo, hi;
    scene.colorRange(p, lo, hi);
    // The lowest alpha is the 0.25 of index 1. The upper alpha of 1 comes from the entries without
    // an alpha of their own, such as index 2.
    EXPECT_EQ(lo, AColor(0, 0, 0, 0.25f));
    EXPECT_EQ(hi, AColor(1, 1, 1, 1));
    float wLo, wHi;
    scene.floatTex(p)->getTexFloatBounds(wLo, wHi);
    EXPECT_EQ(wLo, 0.0f);
    // The entries -1 and 5 have no colour, which raises the upper bound to 1.
    EXPECT_EQ(wHi, 1.0f);

    // After frame end no list is read any more: every corner is missing.
    scene.host.frameEnd();
    expectColor(scene.colorOf(p), AColor(0, 0, 0, 1), "after frame end");
    EXPECT_NEAR(scene.floatOf(p), 1.0f, 1e-6f);
    // Begins a frame again after the explicit end above.
    scene.host.frameBegin(0.0);
}

// With no lists given, the scan has no entries to work on, so this covers the early return for
// colours and the untouched zeros of the float bounds.
TEST(TexMeshVertexColor, EmptyFacesBoundOpaqueBlack) {
    NodeScene scene;
    Plugin* p = scene.node("TexMeshVertexColor");
    AColor lo, hi;
    scene.colorRange(p, lo, hi);
    EXPECT_EQ(lo, AColor(0, 0, 0, 1));
    EXPECT_EQ(hi, AColor(0, 0, 0, 1));
    // Starting at 1 shows that both outputs are really written, as the expected value is 0.
    float wLo = 1, wHi = 1;
    scene.floatTex(p)->getTexFloatBounds(wLo, wHi);
    EXPECT_EQ(wLo, 0.0f);
    EXPECT_EQ(wHi, 0.0f);
}

// Four nodes cover the combinations: both inputs, no default, no vertex colour, and a vertex
// colour input that offers no weight.
TEST(TexMeshVertexColorWithDefault, AddsTheDefaultByTheMissingWeight) {
    NodeScene scene;
    Plugin* colors = meshColors(scene);
    Plugin* withWhite = scene.node("TexMeshVertexColorWithDefault");
    scene.connect(withWhite, "vertex_color", colors);
    scene.connect(withWhite, "default_color", scene.color(AColor(1, 1, 1, 1)));
    Plugin* noDefault = scene.node("TexMeshVertexColorWithDefault");
    scene.connect(noDefault, "vertex_color", colors);
    Plugin* noVertexColor = scene.node("TexMeshVertexColorWithDefault");
    scene.connect(noVertexColor, "default_color", scene.color(AColor(1, 1, 1, 1)));
    // A plain colour texture has no missing weight: nothing is added.
    Plugin* noWeight = scene.node("TexMeshVertexColorWithDefault");
    scene.connect(noWeight, "vertex_color", scene.color(AColor(0.5f, 0.5f, 0.5f, 1)));
    scene.connect(noWeight, "default_color", scene.color(AColor(1, 1, 1, 1)));

    // At corner 0 of face 1, whose index is -1: (0, 0, 0, 1) + 1 * (1, 1, 1, 1).
    scene.rc().faceIndex = 1;
    scene.rc().bary = Vector(0, 1, 0);
    // Alpha takes part in the sum and is not clamped, hence 2.
    EXPECT_EQ(scene.colorOf(withWhite), AColor(1, 1, 1, 2));
    EXPECT_EQ(scene.colorOf(noDefault), AColor(0, 0, 0, 1));
    // A connected default alone adds nothing, because the weight would have to come from
    // vertex_color.
    EXPECT_EQ(scene.colorOf(noVertexColor), AColor(0, 0, 0, 1));
    EXPECT_EQ(scene.colorOf(noWeight), AColor(0.5f, 0.5f, 0.5f, 1));
    // Where nothing is missing the vertex colour stands alone.
    scene.rc().bary = Vector(1, 0, 0);
    // Corner 0 of face 1 has index 2: blue, with alpha 1 because the alpha list ends before it.
    EXPECT_EQ(scene.colorOf(withWhite), AColor(0, 0, 1, 1));

    // Bounds: the vertex colours' (0..1, alpha 0.25..1), widened by the default times the
    // weight's bounds (0..1).
    AColor lo, hi;
    scene.colorRange(withWhite, lo, hi);
    EXPECT_EQ(lo, AColor(0, 0, 0, 0.25f));
    EXPECT_EQ(hi, AColor(2, 2, 2, 2));
    scene.colorRange(noVertexColor, lo, hi);
    // Without vertex_color the weight bounds stay 0..0, so the white default does not widen the
    // range.
    EXPECT_EQ(lo, AColor(0, 0, 0, 1));
    EXPECT_EQ(hi, AColor(0, 0, 0, 1));
}

// The stand-alone shade data plays the hit surface, so the channel asked for, the coordinates and
// the weight can all be checked.
TEST(TexMeshVertexColorChannel, ReadsTheChannelAndItsDefaultWeight) {
    NodeScene scene;
    Plugin* p = scene.node("TexMeshVertexColorChannel");
    scene.set(p, "channelIndex", ParamItem::fromInt(2));
    scene.connect(p, "default_color", scene.color(AColor(0.4f, 0.4f, 0.4f, 0.4f)));
    Plugin* noDefault = scene.node("TexMeshVertexColorChannel");
    VertexColorShadeData surface;
    surface.uvw = Vector(0.1f, 0.2f, 0.3f);
    surface.channelWeight = 0.5f;
    QuilContext& rc = scene.rc();
    // The context holds a plain pointer to this local object, so the object must outlive the
    // evaluations that use it.
    rc.shadeData = &surface;
    // Red is 0.1 + 0.5 * 0.4 = 0.3, and alpha is 1 + 0.5 * 0.4 = 1.2.
    expectColor(scene.colorOf(p), AColor(0.3f, 0.4f, 0.5f, 1.2f), "weighted default");
    // The weight query also records its channel, so this shows that it received channelIndex too.
    EXPECT_EQ(surface.askedChannel, 2);
    expectColor(scene.colorOf(noDefault), AColor(0.1f, 0.2f, 0.3f, 1.0f), "no default");
    // The node without a channelIndex falls back to the registered 0.
    EXPECT_EQ(surface.askedChannel, 0);
    surface.channelWeight = 0.0f;
    expectColor(scene.colorOf(p), AColor(0.1f, 0.2f, 0.3f, 1.0f), "nothing missing");
    rc.shadeData = nullptr;
    // No surface means opaque black, although this node has a default connected.
    EXPECT_EQ(scene.colorOf(p), AColor(0, 0, 0, 1));
    AColor lo, hi;
    scene.colorRange(p, lo, hi);
    EXPECT_EQ(lo, AColor(-1e18f, -1e18f, -1e18f, -1e18f));
    EXPECT_EQ(hi, AColor(1e18f, 1e18f, 1e18f, 1e18f));
}

// The unnamed node shows what reaches the set when no name is given; the named one shows the name
// and a connected default.
TEST(TexVertexColorDirect, AsksTheNamedSetOfTheShadeData) {
    NodeScene scene;
    Plugin* unnamed = scene.node("TexVertexColorDirect");
    Plugin* named = scene.node("TexVertexColorDirect");
    scene.set(named, "color_set_name", ParamItem::fromString("colorSet1"));
    scene.connect(named, "default_color", scene.color(AColor(1, 1, 1, 1)));
    VertexColorShadeData data;
    data.setColor = AColor(0.2f, 0.4f, 0.6f, 0.8f);
    data.setWeight = 0.25f;
    QuilContext& rc = scene.rc();
    rc.shadeData = &data;

    // Unset, the default colour is its registered (0, 0, 0, 1).
    expectColor(scene.colorOf(unnamed), AColor(0.2f, 0.4f, 0.6f, 1.05f), "default default");
    // The shade data records this text for a null name, which tells a name never given apart from
    // an empty one.
    EXPECT_EQ(data.askedName, "<none>");
    EXPECT_EQ(data.askedPreset, 0);
    // The white default adds 0.25 to each channel, so red becomes 0.2 + 0.25 = 0.45 and alpha 0.8
    // + 0.25 = 1.05.
    expectColor(scene.colorOf(named), AColor(0.45f, 0.65f, 0.85f, 1.05f), "white default");
    EXPECT_EQ(data.askedName, "colorSet1");
    data.setWeight = 0.0f;
    expectColor(scene.colorOf(named), AColor(0.2f, 0.4f, 0.6f, 0.8f), "nothing missing");

    rc.shadeData = nullptr;
    // The count taken beforehand proves that no set is asked once the shade data is gone.
    const int calls = data.calls;
    EXPECT_EQ(scene.colorOf(named), AColor(0, 0, 0, 1));
    EXPECT_EQ(data.calls, calls);
}

}  // namespace
