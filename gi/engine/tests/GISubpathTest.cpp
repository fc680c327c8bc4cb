// Subpath helpers: layer choice in layered materials on scripted layer stacks (expected shares
// worked by hand: a layer's share is the mean over channels of (1 - e) times the light the
// layers above pass, with e = max(0, 1 - T) * transparency + T for the weight T its stack
// reports), and the cosine fallback's directions and ray differentials.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "gi/engine/GISubpath.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace {

using namespace QUtils;

// Serves both as a leaf and as a stack: without layers it reports no sub-BRDFs, and with them it
// hands out the scripted pointers and weights. The layers are not owned, so they have to outlive
// the stack that points to them.
class ScriptedLayer : public BRDFSampler {
public:
    explicit ScriptedLayer(const Color& transparency = Color()) : transparency(transparency) {}
    Color eval(const QuilContext&, const Vector&, Color&, Color&, float, int) override { return Color(); }
    void multiplyLight(float) override {}
    Color getTransparency(const QuilContext&) override { return transparency; }
    int getNumSubBRDFs() override { return numLayers; }
    // The pointer may be null, which the null-layer case relies on. The index is used unchecked
    // and must be below numLayers.
    BRDFSampler* getSubBRDF(int index, Color& weight) override {
        weight = layers[index].weight;
        return layers[index].brdf;
    }

    struct Layer {
        BRDFSampler* brdf;
        Color weight;
    };
    // Appends to what is already there. The array has room for two layers and the count is not
    // checked, so a longer stack needs a larger array.
    void setLayers(std::initializer_list<Layer> stack) {
        for (const Layer& layer : stack) layers[numLayers++] = layer;
    }
    Color transparency;
    Layer layers[2];
    int numLayers = 0;
};

// Runs pickLayer on each stack with a fixed number u and checks the leaf it returns, the colour
// weight, the probability output and what is left of u.
TEST(GIPickLayer, ChoosesTheLayerTheNumberFallsIn) {
    const Color black, white(1.0f, 1.0f, 1.0f), grey(0.5f, 0.5f, 0.5f);
    ScriptedLayer plain, opaque, halfClear(grey), clear(white), tinted(Color(1.0f, 0.5f, 0.0f));

    ScriptedLayer oneOpaque;
    oneOpaque.setLayers({{&opaque, black}});
    ScriptedLayer halfThenOpaque;
    halfThenOpaque.setLayers({{&halfClear, black}, {&opaque, black}});
    ScriptedLayer halfWeighted;
    halfWeighted.setLayers({{&opaque, grey}, {&plain, black}});
    ScriptedLayer nullFirst;
    nullFirst.setLayers({{nullptr, black}, {&opaque, black}});
    ScriptedLayer allClear(grey);
    allClear.setLayers({{&clear, black}, {&clear, black}});
    ScriptedLayer tintedThenOpaque;
    tintedThenOpaque.setLayers({{&tinted, black}, {&opaque, black}});
    // The second layer is itself a stack, so the choice has to descend until it reaches a BRDF
    // without layers. For u = 0.75 the outer step leaves (0.75 - 0.5) / 0.5 = 0.5, and the inner
    // stack's single layer has share 1 and keeps it.
    ScriptedLayer nested;
    nested.setLayers({{&halfClear, black}, {&oneOpaque, black}});

    struct Case {
        const char* name;
        BRDFSampler* stack;
        float u;
        BRDFSampler* chosen;
        Color weight;
        // Holds the reciprocal of the chosen layer's share, not the share: a layer with share 0.5
        // gives 2.
        float probability;
        // The number is stretched back to 0..1 within the chosen layer's interval so that it can
        // be used again. With shares 0.5 and 0.5, u = 0.2 becomes 0.2 / 0.5 = 0.4, and u = 0.7
        // becomes (0.7 - 0.5) / 0.5 = 0.4.
        float uAfter;
    };
    const Case cases[] = {
        {"no sub-BRDFs", &plain, 0.3f, &plain, white, 1.0f, 0.3f},
        {"one opaque layer", &oneOpaque, 0.3f, &opaque, white, 1.0f, 0.3f},
        {"half-transparent layer first", &halfThenOpaque, 0.2f, &halfClear, white, 2.0f, 0.4f},
        {"layer below a half-transparent one", &halfThenOpaque, 0.7f, &opaque, grey, 2.0f, 0.4f},
        {"layer weight below 1", &halfWeighted, 0.1f, &opaque, grey, 2.0f, 0.2f},
        {"null layer skipped", &nullFirst, 0.6f, &opaque, white, 1.0f, 0.6f},
        {"all layers transparent", &allClear, 0.4f, nullptr, white, 1.0f, 0.4f},
        {"coloured transparency", &tintedThenOpaque, 0.6f, &opaque, Color(1.0f, 0.5f, 0.0f), 2.0f, 0.2f},
        {"nested stack", &nested, 0.75f, &opaque, grey, 2.0f, 0.5f},
    };
    QuilContext sc;
    for (const Case& c : cases) {
        // The outputs start at values no case expects, so a path through pickLayer that forgets to
        // set one is caught, even for a BRDF without layers.
        float u = c.u, probability = -1.0f;
        Color weight(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(pickLayer(c.stack, u, sc, weight, probability), c.chosen) << c.name;
        // When nothing is chosen, only the null result is checked; the case's remaining values are
        // placeholders.
        if (!c.chosen) continue;
        EXPECT_FLOAT_EQ(probability, c.probability) << c.name;
        for (int ch = 0; ch < 3; ch++) EXPECT_FLOAT_EQ(weight[ch], c.weight[ch]) << c.name << " channel " << ch;
        EXPECT_NEAR(u, c.uAfter, 1e-6f) << c.name;
    }
}

}  // namespace

namespace {

TEST(GICosineFallback, DirectionsFollowTheCosineAboutTheNormal) {
    float density = -1.0f;
    // z up, r2 = 0: along the first tangent, normalize(z x (0.643782, 0.98432, 0.324632)) =
    // (-0.836896, 0.547361, 0), tilted by sqrt(1 - 0.25) and raised by sqrt(0.25).
    const Vector d = cosineFallbackDirection(Vector(0.0f, 0.0f, 1.0f), 0.25f, 0.0f, density);
    EXPECT_NEAR(d.x, -0.836896f * 0.866025f, 1e-5f);
    EXPECT_NEAR(d.y, 0.547361f * 0.866025f, 1e-5f);
    EXPECT_NEAR(d.z, 0.5f, 1e-6f);
    // The density is twice the cosine, and the cosine is sqrt(r1): 2 * sqrt(0.25) = 1.
    EXPECT_FLOAT_EQ(density, 1.0f);

    // The last two normals are parallel to the fixed vector the first tangent is made from. Their
    // cross product vanishes, so without another choice of tangent the direction would lose its
    // unit length.
    const Vector normals[] = {Vector(0.0f, 0.0f, 1.0f), normalize(Vector(-1.0f, 2.0f, 0.5f)),
                              normalize(Vector(0.643782f, 0.98432f, 0.324632f)),  // along the first tangent's source
                              -normalize(Vector(0.643782f, 0.98432f, 0.324632f))};
    for (const Vector& n : normals)
        for (float r1 : {0.0f, 0.3f, 1.0f})
            for (float r2 : {0.0f, 0.4f, 0.99f}) {
                const Vector w = cosineFallbackDirection(n, r1, r2, density);
                EXPECT_NEAR(w.length(), 1.0f, 1e-5f);
                // The height above the surface depends on r1 alone, since r2 only turns the
                // direction about the normal. At r1 = 0 the direction lies in the surface and the
                // density is 0.
                EXPECT_NEAR(dot(w, n), std::sqrt(r1), 1e-5f);
                EXPECT_FLOAT_EQ(density, 2.0f * std::sqrt(r1));
            }
}

// With one direction down and the other up, the half vector is the z axis: the part of the
// differential along z changes sign and the part across it stays.
TEST(GICosineFallback, DifferentialsReflectAboutTheHalfVector) {
    const Vector down(0.0f, 0.0f, -1.0f), up(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(reflectDifferential(Vector(1.0f, 0.0f, 0.0f), down, up), Vector(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(reflectDifferential(Vector(0.0f, 0.5f, 2.0f), down, up), Vector(0.0f, 0.5f, -2.0f));
    // A path that goes straight on has no half vector: the differential stays.
    EXPECT_EQ(reflectDifferential(Vector(0.0f, 0.5f, 2.0f), up, up), Vector(0.0f, 0.5f, 2.0f));
}

}  // namespace
