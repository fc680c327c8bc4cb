// Vector products, distance, vector to colour, and the adapters from floats, transforms and UVW
// generators.
#include <cmath>

#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

// One product with its inputs. Only the three colour components of expected are compared; the
// result's alpha is checked against 1 for each case.
struct ProductCase {
    int operation;
    bool normalize;
    AColor in1, in2, expected;
};

// The normalised dot product of (2, 0, 0) and (3, 4, 0) is (1, 0, 0) times (0.6, 0.8, 0), which
// gives 0.6 instead of 6. Zero vectors must give 0 and no NaN. Operation 0 passes input1 on and
// ignores input2, and 5, which is outside the listed operations, gives (1, 0, 0).
TEST(TexVectorProduct, ProductsAndNormalisation) {
    // The length of (1, 2, 3): 1 + 4 + 9 = 14.
    const float l = std::sqrt(14.0f);
    const ProductCase cases[] = {
        {1, false, AColor(2, 0, 0, 1), AColor(3, 4, 0, 1), grey(6.0f)},
        {1, true, AColor(2, 0, 0, 1), AColor(3, 4, 0, 1), grey(0.6f)},
        {1, true, grey(0.0f), grey(0.0f), grey(0.0f)},
        {2, false, AColor(1, 0, 0, 1), AColor(0, 1, 0, 1), AColor(0, 0, 1, 1)},
        {0, false, AColor(1, 2, 3, 0.5f), grey(9.0f), AColor(1, 2, 3, 1)},
        {4, true, AColor(1, 2, 3, 1), grey(0.0f), AColor(1, 2, 3, 1)},  // no normalisation of points
        {3, true, AColor(1, 2, 3, 1), grey(0.0f), AColor(1 / l, 2 / l, 3 / l, 1)},
        {5, false, grey(1.0f), grey(1.0f), AColor(1, 0, 0, 1)},
    };
    for (const ProductCase& c : cases) {
        // A fresh scene for each case, so the frame begins only after the parameters are set and
        // connected.
        NodeScene scene;
        Plugin* node = scene.node("TexVectorProduct");
        scene.set(node, "operation", ParamItem::fromInt(c.operation));
        scene.set(node, "normalize", ParamItem::fromBool(c.normalize));
        scene.connect(node, "input1", scene.color(c.in1));
        scene.connect(node, "input2", scene.color(c.in2));
        const AColor r = scene.colorOf(node);
        // Allows a few units of rounding, which values such as 0.6 and 1 / l need.
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r.color[i], c.expected.color[i]) << c.operation << " " << i;
        EXPECT_EQ(r.alpha, 1.0f);
    }
}

TEST(TexVectorProduct, TransformsAndRanges) {
    NodeScene scene;
    // The three vectors are the matrix columns. The point (1, 2, 3) becomes 1 * (0, 1, 0) + 2 *
    // (-1, 0, 0) + 3 * (0, 0, 2) = (-2, 1, 6), and the offset makes it (8, 21, 36).
    const Transform t(Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 2)), Vector(10, 20, 30));
    Plugin* point = scene.node("TexVectorProduct");
    scene.set(point, "operation", ParamItem::fromInt(4));
    scene.connect(point, "input1", scene.color(AColor(1, 2, 3, 1)));
    scene.connect(point, "transform", scene.transform(t));
    // The operation stays at its default, 1, the dot product. Only the range of this node is read.
    Plugin* dot = scene.node("TexVectorProduct");
    scene.connect(dot, "input1", scene.color(grey(0.0f), AColor(-1, 0, 0, 1), AColor(1, 1, 0, 1)));
    scene.connect(dot, "input2", scene.color(grey(0.0f), AColor(2, 3, 0, 1), AColor(2, 3, 0, 1)));
    EXPECT_EQ(scene.colorOf(point), AColor(8, 21, 36, 1));
    AColor lo, hi;
    scene.colorRange(point, lo, hi);
    // The point product gives this wide fixed range although its input and transform are constant;
    // alpha stays exactly 1.
    EXPECT_EQ(lo, AColor(-1e18f, -1e18f, -1e18f, 1));
    EXPECT_EQ(hi, AColor(1e18f, 1e18f, 1e18f, 1));

    scene.colorRange(dot, lo, hi);
    // The x products span [-1, 1] * 2 and the y products [0, 1] * 3, so the sum runs from -2 + 0
    // to 2 + 3.
    EXPECT_EQ(lo, grey(-2.0f));
    EXPECT_EQ(hi, grey(5.0f));
    NodeScene empty;
    Plugin* normalized = empty.node("TexVectorProduct");
    empty.set(normalized, "normalize", ParamItem::fromBool(true));
    EXPECT_EQ(empty.colorOf(normalized), grey(0.0f));
    empty.colorRange(normalized, lo, hi);
    // With normalisation the range is that of a dot product of unit vectors, even though the
    // unconnected inputs give the constant 0.
    EXPECT_EQ(lo, grey(-1.0f));
    EXPECT_EQ(hi, grey(1.0f));
}

// Unconnected points lie at the origin and unconnected transforms change nothing. The first node
// measures (1, 2, 2) from the origin, sqrt(1 + 4 + 4) = 3. In the second, transform2 moves the
// origin to (1, 3, 4), which differs from (1, 0, 0) by (0, 3, 4), so the distance is 5.
TEST(TexDistanceBetween, DistanceOfTransformedPoints) {
    NodeScene scene;
    Plugin* node = scene.node("TexDistanceBetween");
    scene.connect(node, "point1", scene.color(AColor(1, 2, 2, 0)));
    Plugin* moved = scene.node("TexDistanceBetween");
    scene.connect(moved, "point1", scene.color(AColor(1, 0, 0, 1)));
    scene.connect(moved, "transform2", scene.transform(Transform(Matrix(1.0f), Vector(1, 3, 4))));
    EXPECT_EQ(scene.floatOf(node), 3.0f);
    float lo, hi;
    scene.floatTex(node)->getTexFloatBounds(lo, hi);
    // The range is symmetric although a distance is never negative.
    EXPECT_EQ(lo, -1e18f);
    EXPECT_EQ(hi, 1e18f);
    EXPECT_EQ(scene.floatOf(moved), 5.0f);
}

// Components whose squares pass the float range still give their finite distance.
TEST(TexDistanceBetween, FarPointsKeepAFiniteDistance) {
    NodeScene scene;
    Plugin* node = scene.node("TexDistanceBetween");
    // The square of 3e30 is 9e60, far above the largest float of about 3.4e38. The sides form a
    // 3-4-5 triangle, so the distance is 5e30.
    scene.connect(node, "point1", scene.color(AColor(3e30f, 0, 4e30f, 0)));
    EXPECT_FLOAT_EQ(scene.floatOf(node), 5e30f);
}

TEST(TexVectorToColor, VectorAsOpaqueColour) {
    NodeScene scene;
    Plugin* node = scene.node("TexVectorToColor");
    // The range ends differ from the value in several components, so a range taken from the value
    // would be noticed.
    scene.connect(node, "input", scene.vector(Vector(1, -2, 3), Vector(-1, -2, -3), Vector(4, 5, 6)));
    EXPECT_EQ(scene.colorOf(node), AColor(1, -2, 3, 1));
    AColor lo, hi;
    scene.colorRange(node, lo, hi);
    EXPECT_EQ(lo, AColor(-1, -2, -3, 1));
    EXPECT_EQ(hi, AColor(4, 5, 6, 1));
}

TEST(FloatToTexAndTransformToTex, OfferTheirInput) {
    NodeScene scene;
    Plugin* f = scene.node("FloatToTex");
    scene.connect(f, "input", scene.number(0.75f, 0.5f, 1.0f));
    Plugin* unset = scene.node("TransformToTex");
    Plugin* set = scene.node("TransformToTex");
    const Transform t(Matrix(2.0f), Vector(1, 2, 3));
    scene.connect(set, "input", scene.transform(t));
    EXPECT_EQ(scene.floatOf(f), 0.75f);
    float lo, hi;
    scene.floatTex(f)->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, 0.5f);
    EXPECT_EQ(hi, 1.0f);


    // Calls the node's transform interface directly, since NodeScene has helpers only for colour
    // and float results.
    auto transformOf = [&](Plugin* p) {
        return static_cast<TextureTransformInterface*>(p->getInterface(TextureInterfaceIDs::TextureTransform))
            ->getTexTransform(scene.rc());
    };
    EXPECT_EQ(transformOf(unset), Transform(1));
    EXPECT_EQ(transformOf(set), t);

    // The input's description carries the same default: the identity matrix, a zero offset.
    const QuilParameterListDesc* params = scene.host.findPluginDesc("TransformToTex")->getParameterDesc();
    const QuilParamDesc* input = params->getParamDesc(params->findParam("input"));
    ASSERT_NE(input, nullptr);
    // The listing test's row for this parameter shows no default, although the description has
    // one.
    EXPECT_NE(input->getHasDefault(), 0);
    EXPECT_EQ(input->transformDefault, Transform(1));
}

// Only a generator's valid coordinates come through; a colour texture (which answers the same
// ID) is no generator.
TEST(TexUVWGenToTexture, CoordinatesOfAGeneratorOnly) {
    struct Case {
        const char* what;
        int input;  // 0 none, 1 valid generator, 2 invalid generator, 3 colour texture
        AColor expected;
    };
    const Case cases[] = {
        {"empty", 0, grey(0.0f)},
        {"valid", 1, AColor(0.25f, 0.5f, 0.75f, 1)},
        {"invalid", 2, grey(0.0f)},
        {"colour texture", 3, grey(0.0f)},
    };
    for (const Case& c : cases) {
        NodeScene scene;
        Plugin* node = scene.node("TexUVWGenToTexture");
        // Connected before the first rc() call, because that call begins the frame in which the
        // node looks for its generator. Input 0 leaves the parameter empty.
        if (c.input == 1 || c.input == 2) scene.connect(node, "input", scene.uvwGen(c.input == 1));
        if (c.input == 3) scene.connect(node, "input", scene.color(grey(0.5f)));
        scene.rc().shadePointF = Vector(0.25f, 0.5f, 0.75f);
        EXPECT_EQ(scene.colorOf(node), c.expected) << c.what;
        AColor lo, hi;
        scene.colorRange(node, lo, hi);
        // The range is the same for each kind of input, and alpha is as wide as the colour
        // components here.
        EXPECT_EQ(lo, AColor(-1e18f, -1e18f, -1e18f, -1e18f)) << c.what;
        EXPECT_EQ(hi, AColor(1e18f, 1e18f, 1e18f, 1e18f)) << c.what;
    }
}

// The generator is looked up at frame begin: one connected later is used from the next frame.
TEST(TexUVWGenToTexture, LooksUpItsGeneratorAtFrameBegin) {
    NodeScene scene;
    Plugin* node = scene.node("TexUVWGenToTexture");
    Plugin* generator = scene.uvwGen(true);
    // This rc() call begins the frame while the input is still empty.
    scene.rc().shadePointF = Vector(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(scene.colorOf(node), grey(0.0f));
    scene.connect(node, "input", generator);
    // Still black: the connection was made after the frame had begun.
    EXPECT_EQ(scene.colorOf(node), grey(0.0f));
    // Only the frame is restarted, not the render. The scene still counts as begun, so its
    // destructor ends this second frame.
    scene.host.frameEnd();
    scene.host.frameBegin(0.0);
    scene.rc().shadePointF = Vector(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(scene.colorOf(node), AColor(0.25f, 0.5f, 0.75f, 1));
}

}  // namespace
