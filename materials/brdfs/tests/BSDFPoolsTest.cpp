// The BSDF plug-in base as the renderer drives it through BRDFBlinn: one pool per render
// thread, samplers recycled through the pools, and the reflective values of a hit.
#include <cmath>
#include <thread>
#include <vector>

#include "GlossyScene.h"

namespace {

using namespace QUtils;
using quiltest::GlossyBRDF;
using quiltest::expectColor;
using quiltest::expectVector;

// Only the window between renderBegin and renderEnd has pools. Outside it newBSDF answers null
// instead of failing, and the pool count drops back to 0.
TEST(BSDFPools, OnePoolPerRenderThreadAndASecondBeginReplacesThem) {
    GlossyBRDF g("BRDFBlinn", 8);
    ASSERT_TRUE(g.loaded);
    EXPECT_EQ(g.bsdfs->newBSDF(g.context(), 0), nullptr);  // before render begin
    g.begin();
    EXPECT_EQ(g.blinnPools().count(), 8);
    for (int t = 0; t < 8; ++t) ASSERT_NE(g.hit(g.context(t)), nullptr) << t;
    EXPECT_EQ(g.blinnPools().pool(7)->objectsInUse(), 1);
    // The eight samplers taken above are still in use here. The new pools start with nothing made,
    // so a sampler must not be kept across a render begin.
    g.host.renderBegin();  // again, without render end: fresh pools
    EXPECT_EQ(g.blinnPools().count(), 8);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(g.blinnPools().pool(t)->objectsMade(), 0u) << t;
    g.end();
    EXPECT_EQ(g.blinnPools().count(), 0);
    EXPECT_EQ(g.bsdfs->newBSDF(g.context(), 0), nullptr);  // after render end
}

// Follows one sampler out of a pool and back. A released element is handed out again before a new
// one is made, so objectsMade counts distinct elements while objectsInUse counts those currently
// out.
TEST(BSDFPools, ElementsAreRecycledOnTheirThreadsPool) {
    GlossyBRDF g("BRDFBlinn", 2);
    g.begin();
    const auto* pool = g.blinnPools().pool(1);
    QuilContext& sc = g.context(1);
    BlinnBSDF* first = g.hit(sc);
    EXPECT_EQ(pool->objectsInUse(), 1);
    g.release(first, 1);
    EXPECT_EQ(pool->objectsInUse(), 0);
    // Deleting null has to be a no-op; the count would otherwise fall to -1.
    g.bsdfs->deleteBSDF(sc, nullptr);
    EXPECT_EQ(pool->objectsInUse(), 0);
    // The same address proves reuse, and objectsMade staying at 1 confirms that nothing new was
    // built.
    EXPECT_EQ(g.hit(sc), first);
    EXPECT_EQ(pool->objectsInUse(), 1);
    EXPECT_EQ(pool->objectsMade(), 1u);
    EXPECT_EQ(g.blinnPools().pool(0)->objectsMade(), 0u);
    for (int i = 0; i < 10; ++i) ASSERT_NE(g.hit(sc), nullptr);  // eleven in use: a second block of 10
    EXPECT_EQ(pool->objectsMade(), 11u);
    EXPECT_EQ(pool->objectsInUse(), 11);

    // A copy is altered so that the scene's own context keeps its valid index. With two threads
    // the valid indices are 0 and 1, so 2 is the first one past the end and -1 lies below the
    // range; both must give null.
    QuilContext outside = sc;
    for (int index : {2, -1}) {
        outside.threadIndex = index;
        EXPECT_EQ(g.bsdfs->newBSDF(outside, 0), nullptr) << index;
    }
}

// Every worker touches only the context of its own index, and so only its own pool. At most two
// samplers are out at a time, so 500 rounds may make no more than 2 elements per pool; a higher
// count would mean that releases are not recycled.
TEST(BSDFPools, RenderThreadsUseTheirOwnPoolsConcurrently) {
    GlossyBRDF g("BRDFBlinn", 4);
    g.begin();
    std::vector<QuilContext*> contexts;  // taken on this thread: the renderer's contexts are its own
    for (int t = 0; t < 4; ++t) contexts.push_back(&g.context(t));
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&g, &contexts, t] {
            QuilContext& sc = *contexts[size_t(t)];
            for (int i = 0; i < 500; ++i) {
                BSDFSampler* a = g.bsdfs->newBSDF(sc, 0);
                BSDFSampler* b = g.bsdfs->newBSDF(sc, 1);
                g.bsdfs->deleteBSDF(sc, a);
                g.bsdfs->deleteBSDF(sc, b);
            }
        });
    // The join comes before the pools are read, and before g and contexts, which the workers hold
    // by reference, go out of scope.
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(g.blinnPools().pool(t)->objectsInUse(), 0) << t;
        EXPECT_EQ(g.blinnPools().pool(t)->objectsMade(), 2u) << t;
    }
}

// Surface properties a wrapper material puts on the context.
struct WrapperProperties : PluginBase {
    // Hands back the plug-in that owns it, so owner must be set before anyone asks the interface
    // for its plug-in.
    struct Properties : DefaultQuilSurfaceProperties {
        PluginBase* getPlugin() override { return owner; }
        PluginBase* owner = nullptr;
    } properties;
    WrapperProperties() {
        properties.owner = this;
        addInterface(&properties, 0);
    }
    // Members are destroyed before the base class, so the interface is taken out here while it
    // still exists. Otherwise the base would be left holding a pointer to a dead member.
    ~WrapperProperties() override { removeInterface(&properties); }
};


TEST(ReflectiveHit, ColourTextureOverThePlainColour) {
    struct Case {
        Color texture;
        float alpha, mult;
        Color want;
    } cases[] = {
        {Color(0.2f, 0.3f, 0.4f), 0.0f, 1.0f, Color(0.7f, 0.8f, 0.9f)},     // adds to the full plain colour
        {Color(0.2f, 0.3f, 0.4f), 1.0f, 1.0f, Color(0.2f, 0.3f, 0.4f)},     // replaces it
        {Color(0.2f, 0.3f, 0.4f), 1.0f, 0.5f, Color(0.35f, 0.4f, 0.45f)},   // mixes by the multiplier
        {Color(-1.0f, 0.3f, 0.4f), 2.0f, 1.0f, Color(0.0f, 0.3f, 0.4f)},    // clamped colour and alpha
        {Color(0.2f, 0.3f, 0.4f), 1.0f, 1e-13f, Color(0.5f, 0.5f, 0.5f)},   // no texture below 1e-12
    };
    for (const Case& c : cases) {
        GlossyBRDF g;
        ConstColorTexture texture(AColor(c.texture, c.alpha));
        g.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        g.set("color_tex", ParamItem::fromPlugin(&texture));
        g.set("color_tex_mult", ParamItem::fromFloat(c.mult));
        g.begin();
        g.context().rayWeight = Color(1.0f, 1.0f, 1.0f);
        expectColor(g.hit()->filterColor, c.want, "filter colour");
        // The case with the 1e-13 multiplier never evaluates the texture and so records no weight.
        // In the others the ray weight is white, so the texture sees the bare multiplier.
        if (!texture.weightsSeen.empty()) expectColor(texture.weightsSeen.back(), Color(c.mult, c.mult, c.mult), "weight");
        expectColor(g.context().rayWeight, Color(1.0f, 1.0f, 1.0f), "weight restored");
    }
}

// The texture is connected at full alpha, so using it would change the colour visibly. The empty
// weight list further shows that it is not evaluated at all, rather than evaluated and dropped.
TEST(ReflectiveHit, ShadowRaysTakeThePlainColour) {
    for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
        GlossyBRDF g(type);
        ConstColorTexture texture(AColor(Color(0.2f, 0.3f, 0.4f), 1.0f));
        g.set("color", ParamItem::fromColor(Color(0.5f, 0.6f, 0.7f)));
        g.set("color_tex", ParamItem::fromPlugin(&texture));
        g.begin();
        g.context().rayFlags = QuilContext::RAY_SHADOW;
        expectColor(g.hit()->filterColor, Color(0.5f, 0.6f, 0.7f), type);
        EXPECT_TRUE(texture.weightsSeen.empty()) << type;
    }
}

// The sampler reports the set transparency only when trace_reflections is 1, and white for 0 and
// 2. The filter colour is the same in all three cases, color * (1 - transparency): 0.8 * 0.75 =
// 0.6, 0.8 * 0.5 = 0.4 and 2 * (1 - 1) = 0.
TEST(ReflectiveHit, TransparencyFilterAndTraceSwitch) {
    struct Case {
        int trace;
        Color wantTransparency;
    } cases[] = {{1, Color(0.25f, 0.5f, 1.0f)}, {0, Color(1.0f, 1.0f, 1.0f)}, {2, Color(1.0f, 1.0f, 1.0f)}};
    for (const Case& c : cases) {
        GlossyBRDF g;
        g.set("color", ParamItem::fromColor(Color(0.8f, 0.8f, 2.0f)));
        g.set("transparency", ParamItem::fromColor(Color(0.25f, 0.5f, 1.5f)));  // clamped to 1
        g.set("trace_reflections", ParamItem::fromInt(c.trace));
        g.begin();
        const BlinnBSDF* s = g.hit();
        expectColor(s->transparency, c.wantTransparency, "transparency");
        expectColor(s->filterColor, Color(0.6f, 0.4f, 0.0f), "filter colour follows the transparency");
    }
}

// The amount applies only when the ray carries the caustics flag and the context has surface
// properties: 0.8 * 0.25 = 0.2. With either one absent the colour stays 0.8.
TEST(ReflectiveHit, CausticRaysTakeTheWrappersGenerateCausticsAmount) {
    GlossyBRDF g;
    g.set("color", ParamItem::fromColor(Color(0.8f, 0.8f, 0.8f)));
    g.begin();
    WrapperProperties wrapper;
    wrapper.properties.generateCaustics = 0.25f;
    QuilContext& sc = g.context();
    sc.surfaceProperties = &wrapper;
    expectColor(g.hit()->filterColor, Color(0.8f, 0.8f, 0.8f), "no caustic ray");
    sc.rayFlags = QuilContext::RAY_CAUSTICS;
    expectColor(g.hit()->filterColor, Color(0.2f, 0.2f, 0.2f), "caustic ray");
    // This also clears the context's pointer before the wrapper goes away; the wrapper is declared
    // after g and so is destroyed first.
    sc.surfaceProperties = nullptr;
    expectColor(g.hit()->filterColor, Color(0.8f, 0.8f, 0.8f), "caustic ray without properties");
}

// The steps build on each other, so their order matters: each one changes a single setting of the
// same context and takes a new sampler. Options changed after begin still count, because they are
// read at the hit.
TEST(ReflectiveHit, DepthLimitAndWhenNothingIsTraced) {
    GlossyBRDF g;
    g.set("trace_depth", ParamItem::fromInt(3));
    g.begin();
    QuilContext& sc = g.context();
    EXPECT_EQ(g.hit()->maxDepth, 3);
    EXPECT_EQ(g.hit()->noTrace, 0);
    // The limit is exclusive: a ray already at depth 3 traces nothing further when the maximum is
    // 3.
    sc.rayDepth = 3;
    EXPECT_EQ(g.hit()->noTrace, 1);
    sc.rayDepth = 0;
    // The global limit replaces the material's own, even when it is larger: 7 wins over 3.
    g.settings.options.limitDepth = 1;
    g.settings.options.maxDepth = 7;
    EXPECT_EQ(g.hit()->maxDepth, 7);
    sc.backSide = 1;  // back_side off
    const BlinnBSDF* back = g.hit();
    EXPECT_EQ(back->noTrace, 1);
    EXPECT_EQ(back->reflectExponent, -1.0f);
    EXPECT_EQ(back->normal, -sc.bumpedNormal);
    sc.backSide = 0;
    sc.rayFlags = QuilContext::RAY_GI;  // GI ray without reflective caustics
    EXPECT_EQ(g.hit()->noTrace, 1);
    g.settings.gi.reflectCaustics = 1;
    EXPECT_EQ(g.hit()->noTrace, 0);
    // The global switch overrules the GI caustics setting that had just allowed tracing.
    g.settings.options.reflectionRefraction = 0;
    EXPECT_EQ(g.hit()->noTrace, 1);
}

// Only Blinn applies the gamma, and only to the colour. The transparency stays 0.25, so both types
// are scaled by 1 - 0.25. Blinn gives 0.5^2.2 * 0.75, about 0.163, and Ward 0.5 * 0.75 = 0.375.
TEST(GlossyHit, BlinnRaisesItsColourToTheGammaOfALinearWorkflow) {
    for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
        GlossyBRDF g(type);
        g.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        g.set("transparency", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        g.settings.colorMapping.linearWorkflow = 1;
        g.settings.colorMapping.gamma = 2.2f;
        g.begin();
        const float c = std::string(type) == "BRDFBlinn" ? std::pow(0.5f, 2.2f) : 0.5f;
        expectColor(g.hit()->filterColor, Color(c, c, c) * 0.75f, type);
    }
}

TEST(GlossyHit, GlossinessTexturesAndTheGlossySwitch) {
    GlossyBRDF g;
    g.set("reflectionGlossiness_tex", ParamItem::fromFloat(0.5f));  // a plain number on the texture
    g.begin();
    QuilContext& sc = g.context();
    // Blinn exponents 1 / (1 - g)^3.5 - 1: 2^3.5 - 1 for 0.5, 5^3.5 - 1 for the hilight's 0.8.
    EXPECT_NEAR(g.hit()->reflectExponent, std::pow(2.0f, 3.5f) - 1.0f, 1e-4f);
    // The highlight glossiness is a separate parameter, so the texture on the reflection side
    // leaves it alone. The exponent is about 278.5 here against 10.3 above, hence the wider
    // tolerance.
    EXPECT_NEAR(g.hit()->hilightExponent, std::pow(5.0f, 3.5f) - 1.0f, 1e-1f);
    sc.rayFlags = QuilContext::RAY_SHADOW;  // texture-free: the plain 0.8
    EXPECT_NEAR(g.hit()->reflectExponent, std::pow(5.0f, 3.5f) - 1.0f, 1e-1f);
    sc.rayFlags = 0;
    g.settings.options.glossy = 0;  // glossy effects off: sharp reflections, glossy highlights
    // An exponent of -1 marks a sharp reflection, the same value a switched-off back side gets.
    EXPECT_EQ(g.hit()->reflectExponent, -1.0f);
    EXPECT_NEAR(g.hit()->hilightExponent, std::pow(5.0f, 3.5f) - 1.0f, 1e-1f);
}

}  // namespace
