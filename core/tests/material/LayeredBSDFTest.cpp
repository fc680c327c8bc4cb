// The core's layered BSDF: what each layer sees of the layers above it.
#include <gtest/gtest.h>

#include <vector>

#include "qutils/LayeredBSDF.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

// A layer that reflects half of the light it is handed, passes `transparency` (attenuating the
// light colours in place, as the protocol asks) and keeps the light colours each eval received.
class HalfLayer : public BRDFSampler, public BSDFSampler {
public:
    // Starts both colours off separately, so a test can give a layer that passes no light yet
    // still traces to a visible colour, as the lower one below does.
    explicit HalfLayer(const Color& t, const Color& traced) : transparency(t), traced(traced) {}
    // Side 0 alone has a BRDF, which lets a test ask for side 1 and find that no layer shades it.
    BRDFSampler* getBRDF(int side) override { return side == 0 ? this : nullptr; }
    Color eval(const QuilContext&, const Vector&, Color& light, Color& raw, float, int) override {
        seen.push_back(light);
        seenRaw.push_back(raw);
        const Color reflected = light * 0.5f;
        // Comes after the arrivals are stored and the reflection is taken, so it changes only what
        // the caller hands on: light 2 with transparency (0.5, 0.25, 1) reflects 1 and leaves (1,
        // 0.5, 2).
        light *= transparency;
        raw *= transparency;
        return reflected;
    }
    void multiplyLight(float factor) override { multipliers.push_back(factor); }
    Color getTransparency(const QuilContext&) override { return transparency; }
    // Assigns rather than adds, so whatever the context's result held is replaced; weighting and
    // summing the layers is left to the stack.
    void traceForward(QuilContext& sc, int) override { sc.mtlResult.color = traced; }
    // The same split as eval without a direction: half is this layer's share, and light comes back
    // as the amount for the next layer.
    Color getLightMult(Color& light) override {
        const Color mine = light * 0.5f;
        light *= transparency;
        return mine;
    }

    Color transparency, traced;
    std::vector<Color> seen, seenRaw;
    std::vector<float> multipliers;
};

struct TwoLayers {
    // Index 0 is the upper layer. The lower one is opaque, while the stack's own transparency is
    // set to 0.1 separately, so the tests can tell the two apart.
    TwoLayers() {
        bsdf.setNumBSDFs(sc, 2, 0);
        bsdf.setBSDF(0, &top, Color(), 0);
        bsdf.setBSDF(1, &bottom, Color(), 0);
        bsdf.setTransparency(Color(0.1f, 0.1f, 0.1f));
    }
    QuilContext sc;
    HalfLayer top{Color(0.5f, 0.25f, 1.0f), Color(1.0f, 1.0f, 1.0f)};
    HalfLayer bottom{Color(), Color(2.0f, 4.0f, 8.0f)};
    // Holds pointers to the two layers; being declared last, it is destroyed before them.
    LayeredBSDF bsdf;
};

TEST(LayeredBSDF, TheSecondLayerIsHandedTheLightTheFirstPassed) {
    TwoLayers stack;
    BRDFSampler* brdf = stack.bsdf.getBRDF(0);
    ASSERT_EQ(brdf, static_cast<BRDFSampler*>(&stack.bsdf));
    Color light(2.0f, 2.0f, 2.0f), raw(4.0f, 4.0f, 4.0f);
    const Color out = brdf->eval(stack.sc, Vector(0.0f, 0.0f, 1.0f), light, raw, 1.0f, 3);
    ASSERT_EQ(stack.bottom.seen.size(), 1u);
    EXPECT_EQ(stack.top.seen[0], Color(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(stack.bottom.seen[0], Color(1.0f, 0.5f, 2.0f));
    EXPECT_EQ(stack.bottom.seenRaw[0], Color(2.0f, 1.0f, 4.0f));
    EXPECT_EQ(out, Color(1.5f, 1.25f, 2.0f));  // 1 + (0.5, 0.25, 1)
    EXPECT_EQ(light, Color());  // the bottom layer passes nothing
    EXPECT_EQ(raw, Color());

    Color weight;
    EXPECT_EQ(stack.bsdf.getSubBRDF(1, weight), &stack.bottom);
    // A layer's weight is what the layers above let through; its own black transparency plays no
    // part.
    EXPECT_EQ(weight, Color(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(stack.bsdf.getNumSubBRDFs(), 2);

    Color passed(1.0f, 1.0f, 1.0f);
    // The top gives 0.5 and passes (0.5, 0.25, 1); the bottom adds half of that, (0.25, 0.125,
    // 0.5).
    EXPECT_EQ(brdf->getLightMult(passed), Color(0.75f, 0.625f, 1.0f));
    EXPECT_EQ(passed, Color());

    brdf->multiplyLight(0.25f);
    // The factor arrives as given, not scaled by the top layer's transparency.
    EXPECT_EQ(stack.bottom.multipliers, std::vector<float>{0.25f});
}

TEST(LayeredBSDF, TracesEachLayerUnderTheTransparencyAbove) {
    TwoLayers stack;
    stack.bsdf.getBRDF(0);
    stack.bsdf.traceForward(stack.sc, 1);
    EXPECT_EQ(stack.sc.mtlResult.color, Color(2.0f, 2.0f, 9.0f));  // 1 + (2, 4, 8) * (0.5, 0.25, 1)
    EXPECT_EQ(stack.sc.mtlResult.transparency, Color(0.1f, 0.1f, 0.1f));
    // Alpha is what the stack's transparency leaves over, 1 - 0.1.
    EXPECT_FLOAT_EQ(stack.sc.mtlResult.alpha.g, 0.9f);
}

TEST(LayeredBSDF, ASideNoLayerShadesHasNoBrdfAndBadIndicesAreIgnored) {
    TwoLayers stack;
    EXPECT_EQ(stack.bsdf.getBRDF(1), nullptr);
    // With two layers, 2 and -1 are the nearest indices outside the range on either side.
    stack.bsdf.setBSDF(2, &stack.top, Color(), 0);
    stack.bsdf.setBSDF(-1, &stack.top, Color(), 0);
    // The sevens are a marker: a call that wrote the weight before rejecting its index would
    // change them.
    Color weight(7.0f, 7.0f, 7.0f);
    EXPECT_EQ(stack.bsdf.getSubBRDF(2, weight), nullptr);
    EXPECT_EQ(weight, Color(7.0f, 7.0f, 7.0f));
    stack.bsdf.setNumBSDFs(stack.sc, 100, 0);
    EXPECT_EQ(stack.bsdf.getNumBSDFs(), LayeredBSDF::maxBSDFs);
}

// An owner's table of channel indices is kept by pointer beside the set of three roles, which
// getRenderChannels still answers; an empty table or a null one reads as none.
TEST(LayeredBSDF, KeepsAnOwnersTableOfChannelIndices) {
    TwoLayers stack;
    RenderChannelsInfo roles;
    stack.bsdf.setRenderChannels(&roles);
    const int table[2] = {12, 40};
    stack.bsdf.setRenderChannels(table, 2);
    EXPECT_EQ(stack.bsdf.getChannelTable(), table);
    EXPECT_EQ(stack.bsdf.getChannelTableCount(), 2);
    EXPECT_EQ(stack.bsdf.getRenderChannels(), &roles);
    // A count of 0 drops the pointer as well, although the table itself is still valid.
    stack.bsdf.setRenderChannels(table, 0);
    EXPECT_EQ(stack.bsdf.getChannelTable(), nullptr);
    EXPECT_EQ(stack.bsdf.getChannelTableCount(), 0);
    stack.bsdf.setRenderChannels(nullptr, 3);
    EXPECT_EQ(stack.bsdf.getChannelTableCount(), 0);
}

}  // namespace
