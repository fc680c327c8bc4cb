// Shading through the wrapper: which rays see the matte, the matte as seen from another matte,
// the base material's reflections on the matte, the shadow catcher with scripted lights, alpha
// contribution, GI rays, MtlWrapperMaya, the Maya background mode and render threads.
#include <thread>
#include <vector>

#include "WrapperScene.h"

namespace {

using namespace QUtils;
using quiltest::expectColorNear;
using quiltest::grey;
using quiltest::Wrapper;

constexpr int camera = QuilContext::RAY_CAMERA;

// Reddish, so that it cannot be mistaken for the grey background. Transparency keeps its default.
QuilContext::MaterialResult opaqueBaseResult() {
    QuilContext::MaterialResult r;
    r.color = Color(0.9f, 0.1f, 0.1f);
    r.alpha = grey(1.0f);
    return r;
}

// The matte needs the camera flag at depth 0, or the secondary rays switch. Shadow rays see the
// base even with that switch on, and a caustics or 0x40000 flag cancels the camera case. shade and
// newBSDF must come to the same decision.
TEST(WrapperMatteRules, WhichRaysSeeTheMatte) {
    struct Case {
        const char* name;
        int flags, depth, secondary;
        bool matte;
    } cases[] = {
        {"camera ray", camera, 0, 0, true},
        {"camera flag below depth 0", camera, 1, 0, false},
        {"shadow ray", camera | QuilContext::RAY_SHADOW, 0, 1, false},
        {"reflection ray", QuilContext::RAY_REFLECT, 1, 0, false},
        {"reflection ray, matte for secondary rays", QuilContext::RAY_REFLECT, 1, 1, true},
        {"caustics ray", camera | QuilContext::RAY_CAUSTICS, 0, 0, false},
        {"0x40000 ray", camera | 0x40000, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new scene per case keeps parameters, flags and counts from leaking into the next one.
        Wrapper w;
        w.setBool("matte_surface", true);
        w.setBool("matte_for_secondary_rays", c.secondary != 0);
        w.base.result = opaqueBaseResult();
        w.background(grey(0.5f));
        w.begin();
        QuilContext& sc = w.context();
        sc.rayFlags = c.flags;
        sc.rayDepth = c.depth;
        // Cleared so that RESULT_MATTE can only come from the shade call below.
        sc.resultFlags = 0;
        const QuilContext::MaterialResult r = w.shade();
        EXPECT_EQ((sc.resultFlags & QuilContext::RESULT_MATTE) != 0, c.matte) << c.name;
        // The matte shows the background (the base's black reflections added); else the base.
        expectColorNear(r.color, c.matte ? grey(0.5f) : Color(0.9f, 0.1f, 0.1f));
        BSDFSampler* bsdf = w.bsdfs->newBSDF(sc, 0);
        // Casting before the null check is harmless, as a null pointer stays null through
        // static_cast.
        auto* m = static_cast<MatteBSDF*>(bsdf);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->isMatte(), c.matte ? 1 : 0) << c.name;
        EXPECT_EQ(m->getTraceMode(), c.matte ? MatteBSDF::TRACE_OPAQUE : MatteBSDF::TRACE_EMPTY) << c.name;
        // The base's BSDF is created and attached whether or not the ray sees the matte, so
        // deleting the wrapper's BSDF must delete that one as well.
        EXPECT_EQ(m->getBase(), static_cast<BSDFSampler*>(&w.base.sampler)) << c.name;
        w.bsdfs->deleteBSDF(sc, bsdf);
        EXPECT_EQ(w.base.bsdfsOut.load(), 0);
    }
}

TEST(WrapperMatteRules, AMatteSeenFromAnotherMatteIsEmpty) {
    // The least a surface needs to be recognised as a matte: a plug-in that hands out its surface
    // properties by ID. It is declared outside the loops and so outlives the contexts that point
    // to it.
    struct OtherMatte : PluginBase, DefaultQuilSurfaceProperties {
        PluginInterface* getInterface(InterfaceID id) override {
            return id == ID ? static_cast<DefaultQuilSurfaceProperties*>(this) : PluginBase::getInterface(id);
        }
        PluginBase* getPlugin() override { return this; }
    } other;
    // Of the four combinations only one gives the empty result: no_gi_on_other_mattes is on and
    // the parent's surface is a matte.
    for (int noGI : {1, 0}) {
        for (int otherIsMatte : {1, 0}) {
            Wrapper w;
            w.setBool("matte_surface", true);
            w.setBool("no_gi_on_other_mattes", noGI != 0);
            w.base.result = opaqueBaseResult();
            w.background(grey(0.5f));
            w.begin();
            other.matteSurface = otherIsMatte;
            QuilContext parent;
            // The parent context tells the wrapper which surface the ray came from.
            parent.surfaceProperties = &other;
            QuilContext& sc = w.context();
            sc.parent = &parent;
            DefaultFragment fragment;
            fragment.addToChannel(4, grey(1.0f));
            // One colour and a weight of 0.5 make a reset visible, since it leaves no colours and
            // weight 1.
            fragment.weight = 0.5f;
            sc.fragment = &fragment;
            sc.resultFlags = 0;
            const QuilContext::MaterialResult r = w.shade();
            const bool empty = noGI && otherIsMatte;
            if (empty) {
                for (const Color& c : {r.color, r.alpha, r.transparency, r.alphaTransparency})
                    expectColorNear(c, Color());
                EXPECT_EQ(fragment.getNumColors(), 0);
                EXPECT_EQ(fragment.weight, 1.0f);
                // The empty answer is given without shading the base material at all.
                EXPECT_EQ(w.base.shades.load(), 0);
            } else {
                // In the other three combinations the wrapper shades as an ordinary matte.
                EXPECT_NE(sc.resultFlags & QuilContext::RESULT_MATTE, 0);
            }
            BSDFSampler* bsdf = w.bsdfs->newBSDF(sc, 0);
            auto* m = static_cast<MatteBSDF*>(bsdf);
            // An empty matte creates no base BSDF, so there is none to delete either; the count
            // below must be zero in both branches.
            EXPECT_EQ(m->getBase() == nullptr, empty);
            EXPECT_EQ(m->isMatte(), empty ? 0 : 1);
            w.bsdfs->deleteBSDF(sc, bsdf);
            EXPECT_EQ(w.base.bsdfsOut.load(), 0);
            // parent and fragment are destroyed before w, so its context must let go of them
            // before the Wrapper destructor ends the frame.
            sc.parent = nullptr;
            sc.fragment = nullptr;
        }
    }
}

// The base's own colour must vanish while its reflections and refractions are scaled and kept,
// first with a fragment on the context and then without one.
TEST(WrapperMatte, KeepsTheBaseReflectionsAndRefractionsAndReturnsEveryFragment) {
    Wrapper w;
    w.setBool("matte_surface", true);
    w.setFloat("reflection_amount", 0.5f);
    w.setFloat("refraction_amount", 2.0f);
    w.base.result = opaqueBaseResult();
    // Expected red is 0.5 * 0.1 + 2 * 0.2 = 0.45, green 0.5 * 0.2 + 2 * 0.1 = 0.3 and blue 0.5 *
    // 0.3 + 0 = 0.15.
    w.base.reflection = Color(0.1f, 0.2f, 0.3f);
    w.base.refraction = Color(0.2f, 0.1f, 0.0f);
    w.background(Color(0.5f, 0.4f, 0.3f));
    w.begin();
    QuilContext& sc = w.context();
    DefaultFragment mine;
    FragmentList myList;
    sc.fragment = &mine;
    sc.fragments = &myList;
    const QuilContext::MaterialResult r = w.shade();
    EXPECT_EQ(w.base.shades.load(), 1);
    // 0.5 * reflection + 2 * refraction; the background goes to aliases 4 and 124.
    expectColorNear(r.color, Color(0.45f, 0.3f, 0.15f));
    Color c;
    ASSERT_EQ(mine.getChannel(124, c), 1);
    expectColorNear(c, Color(0.5f, 0.4f, 0.3f));
    ASSERT_EQ(mine.getChannel(4, c), 1);
    expectColorNear(c, Color(0.5f, 0.4f, 0.3f));
    // Channel 105 is written even with shadows off, and is then black.
    ASSERT_EQ(mine.getChannel(105, c), 1);
    expectColorNear(c, Color());
    EXPECT_EQ(mine.getChannel(102, c), 0);  // the base's channels stayed in the matte's fragment
    // Whatever the wrapper put on the context while shading the base, the caller's own fragment
    // and list must be back afterwards.
    EXPECT_EQ(sc.fragment, static_cast<Fragment*>(&mine));
    EXPECT_EQ(sc.fragments, &myList);
    // The base takes a fragment during shade and never releases it, so a count of zero shows that
    // the wrapper collected that one too.
    EXPECT_EQ(w.wrapper().fragmentManager(0)->getNumOut(), 0);
    // Without a fragment the background is added to the colour.
    sc.fragment = nullptr;
    sc.fragments = nullptr;
    // The same reflections plus the background: 0.45 + 0.5, 0.3 + 0.4 and 0.15 + 0.3.
    expectColorNear(w.shade().color, Color(0.95f, 0.7f, 0.45f));
}

// Two lights: one three-quarters blocked straight above (S 0.25, U 1), one unblocked at
// cos 0.8 (S = U = 0.5): U = 1.4, S = 0.65. The GI shadows (S 0.1, U 0.2) at gi_amount 0.5
// make U = 1.5, S = 0.7, so shadowMult = 0.7 / 1.5.
struct ShadowScene : Wrapper {
    // The Wrapper constructor has already created the plug-in, so parameters can be set here.
    // begin is left to the test, which may first change more of them.
    ShadowScene() {
        setBool("matte_surface", true);
        setBool("shadows", true);
        setFloat("gi_amount", 0.5f);
        set("shadow_tint_color", ParamItem::fromColor(Color(0.2f, 0.4f, 0.6f)));
        // At cosine 1 this light counts in full, 0.25 of 1; the next adds 0.5 * 0.8 = 0.4 to both
        // sums, which gives 0.65 and 1.4.
        lights.addLight({Vector(0.0f, 0.0f, 1.0f), grey(0.25f), grey(1.0f), 1e18f, 1});
        lights.addLight({Vector(0.0f, 0.6f, 0.8f), grey(0.5f), grey(0.5f), 1e18f, 1});
        lights.matteShadowed = grey(0.1f);
        lights.matteUnshadowed = grey(0.2f);
        base.result = QuilContext::MaterialResult();  // opaque, alpha 0, fourth 0
        background(grey(0.5f));
    }
};

// The first shade has no fragment, so colour holds tint and background together. The second has
// one, so colour keeps only the tint and the background moves to the channels.
TEST(WrapperShadowCatcher, DarkensAndTintsTheBackgroundAndWritesTheShadowChannels) {
    // About 0.467, so the tint has weight 0.533. For red that is 0.2 * 0.533 + 0.5 * 0.467 = 0.34.
    const float mult = 0.7f / 1.5f;
    const Color tint(0.2f, 0.4f, 0.6f);
    for (int affectAlpha : {1, 0}) {
        ShadowScene w;
        w.setBool("affect_alpha", affectAlpha != 0);
        w.begin();
        QuilContext& sc = w.context();
        QuilContext::MaterialResult r = w.shade();
        expectColorNear(r.color, tint * (1.0f - mult) + grey(0.5f * mult));
        // The base has alpha 0, so any alpha here comes from the shadow: 1 - 0.467 = 0.533, and 0
        // when affect_alpha is off.
        expectColorNear(r.alpha, grey(affectAlpha ? 1.0f - mult : 0.0f));

        DefaultFragment fragment;
        sc.fragment = &fragment;
        r = w.shade();
        expectColorNear(r.color, tint * (1.0f - mult));
        // Channels 111, 112 and 128 use the lights alone, without GI: 0.65 is the shadowed sum,
        // 0.75 = 1.4 - 0.65 what is blocked, and 0.536 = 1 - 0.65 / 1.4 the blocked share.
        // Channels 105 and 4 use the multiplier with GI and split the background: 0.267 removed
        // and 0.233 left add up to 0.5.
        const std::pair<int, Color> channels[] = {{111, grey(0.65f)},
                                                  {112, grey(0.75f)},
                                                  {128, grey(1.0f - 0.65f / 1.4f)},
                                                  {105, grey(0.5f * (1.0f - mult))},
                                                  {4, grey(0.5f * mult)},
                                                  {124, grey(0.5f * mult)}};
        for (const auto& channel : channels) {
            Color c;
            ASSERT_EQ(fragment.getChannel(channel.first, c), 1) << channel.first;
            expectColorNear(c, channel.second);
        }
        // The fragment is destroyed before the scene, so the context must not keep its address.
        sc.fragment = nullptr;
    }
}

// Each row changes one influence on the shadow multiplier. Brightness b blends it towards 1 as 1 -
// b * (1 - m): with m = 0.25 and b = 0.5 that is 1 - 0.5 * 0.75 = 0.625. With no light there is no
// unshadowed sum to divide by, and the background must come through unchanged.
TEST(WrapperShadowCatcher, BrightnessGIAmountAndALightThatAdds) {
    struct Case {
        const char* name;
        float brightness, giAmount;
        Color shadowed, unshadowed;
        Color color;
    } cases[] = {
        // One light, S 0.25 of U 1, no GI: shadowMult 0.25, tint black.
        {"full shadow", 1.0f, 0.0f, grey(0.25f), grey(1.0f), grey(0.5f * 0.25f)},
        {"no shadow", 0.0f, 0.0f, grey(0.25f), grey(1.0f), grey(0.5f)},
        {"half brightness", 0.5f, 0.0f, grey(0.25f), grey(1.0f), grey(0.5f * 0.625f)},
        // GI at amount 1: U = 1.2, S = 0.35.
        {"gi shadows", 1.0f, 1.0f, grey(0.25f), grey(1.0f), grey(0.5f * 0.35f / 1.2f)},
        // The light adds 0.4 where the object is: surplus added, no darkening.
        {"light that adds", 1.0f, 0.0f, grey(1.0f), grey(0.6f), grey(0.4f + 0.5f)},
        {"no light", 1.0f, 0.0f, Color(), Color(), grey(0.5f)},
    };
    for (const Case& c : cases) {
        Wrapper w;
        w.setBool("matte_surface", true);
        w.setBool("shadows", true);
        w.setFloat("shadow_brightness", c.brightness);
        w.setFloat("gi_amount", c.giAmount);
        // Straight above, at cosine 1, so the sums equal the light's own two colours.
        w.lights.addLight({Vector(0.0f, 0.0f, 1.0f), c.shadowed, c.unshadowed, 1e18f, 1});
        // GI values are present in every case, so the rows with amount 0 also show that the amount
        // removes them completely.
        w.lights.matteShadowed = grey(0.1f);
        w.lights.matteUnshadowed = grey(0.2f);
        w.base.result = QuilContext::MaterialResult();
        w.background(grey(0.5f));
        w.begin();
        SCOPED_TRACE(c.name);
        expectColorNear(w.shade().color, c.color);
    }
}

// The first two rows both give a fourth colour of 0.6. For a = 0.5 it is 0.2 * 0.5 + 0.5, with
// alpha scaled to 0.5; for a = -0.5 it is 1 - 0.5 + 0.2 * 0.5, with alpha 0. At a = -1 the formula
// gives 1 - 1 + 0.2 = 0.2, the original value.
TEST(WrapperAlpha, ContributionOnRaysThatAskForAlpha) {
    struct Case {
        float a;
        int options;
        float alpha, fourth;
    } cases[] = {
        {0.5f, QuilContext::RESULT_ALPHA, 0.5f, 0.2f * 0.5f + 0.5f},
        {-0.5f, QuilContext::RESULT_ALPHA, 0.0f, 1.0f - 0.5f + 0.2f * 0.5f},
        {-1.0f, QuilContext::RESULT_ALPHA, 0.0f, 0.2f},  // the fourth colour keeps its value
        {0.5f, 0, 1.0f, 0.2f},                           // alpha not asked for: untouched
    };
    for (const Case& c : cases) {
        Wrapper w;
        w.setFloat("alpha_contribution", c.a);
        w.base.result.alpha = grey(1.0f);
        w.base.result.alphaTransparency = grey(0.2f);
        w.begin();
        QuilContext& sc = w.context();
        // Alpha contribution is applied only when the context asks for alpha, so the last row
        // expects the base's values back.
        sc.resultOptions = c.options;
        const QuilContext::MaterialResult r = w.shade();
        expectColorNear(r.alpha, grey(c.alpha));
        expectColorNear(r.alphaTransparency, grey(c.fourth));
        sc.resultOptions = 0;
    }
}

TEST(WrapperShade, GIRaysAreScaledByGenerateGIAndMayaIsBlackInReflections) {
    Wrapper w;
    w.setFloat("generate_gi", 0.5f);
    w.base.result = opaqueBaseResult();
    w.begin();
    QuilContext& sc = w.context();
    // A ray with this flag is scaled by generate_gi, so 0.9 becomes 0.45 and 0.1 becomes 0.05.
    sc.rayFlags = 0x10;
    expectColorNear(w.shade().color, Color(0.45f, 0.05f, 0.05f));

    for (int flags : {int(QuilContext::RAY_REFLECT), int(QuilContext::RAY_REFRACT), camera}) {
        // The same scene around the other plug-in type, found by name in the same library.
        Wrapper maya("MtlWrapperMaya");
        maya.base.result = opaqueBaseResult();
        maya.begin();
        maya.context().rayFlags = flags;
        const QuilContext::MaterialResult r = maya.shade();
        const bool black = flags != camera;
        expectColorNear(r.color, black ? Color() : Color(0.9f, 0.1f, 0.1f));
        // Alpha is 1 in all three cases: from the base for the camera ray, and from the opaque
        // black for the other two.
        expectColorNear(r.alpha, grey(1.0f));
        // The black answer comes before the base is reached, so its shade count stays 0.
        EXPECT_EQ(maya.base.shades.load(), black ? 0 : 1);
    }
}

// Maya background mode: the first trace is the background (0.5), the second the mirror ray.
struct MayaScene : Wrapper {
    MayaScene() {
        setBool("matte_surface", true);
        // The depth test shades at ray depths above 0, where a camera flag alone no longer makes
        // the surface a matte.
        setBool("matte_for_secondary_rays", true);
        setBool("maya_background_shader_compatibility", true);
        set("alpha_contribution_tex", ParamItem::fromFloat(0.7f));
        TraceAnswer behind, mirror;
        behind.color = grey(0.5f);
        mirror.color = Color(0.8f, 0.4f, 0.2f);
        // The order matters, since the background ray is traced before the mirror ray. Calling
        // background() on this scene would replace both answers.
        traces.answers = {behind, mirror};
    }
};

// Both cases must send the mirror ray along (0, 0.6, 0.8). With normal (0, 0.8, 0.6) the ray (0,
// 0.6, -0.8) has dot product 0.48 - 0.48 = 0, so mirroring leaves it pointing into the surface and
// the geometric normal +z is used instead.
TEST(WrapperMayaBackground, TracesOneMirrorRayWithTheGeometricNormalFallback) {
    struct Case {
        const char* name;
        Vector shadingNormal;
    } cases[] = {{"shading normal", Vector(0.0f, 0.0f, 1.0f)},
                 // The mirror about this normal is the ray itself, below the geometric normal.
                 {"geometric fallback", Vector(0.0f, 0.8f, 0.6f)}};
    for (const Case& c : cases) {
        MayaScene w;
        w.set("reflection_filter_tex", ParamItem::fromAColor(AColor(0.5f, 0.5f, 0.5f, 1.0f)));
        w.begin();
        QuilContext& sc = w.context();
        // Only the shading normal changes; the geometric normal stays +z from prepare.
        sc.bumpedNormal = c.shadingNormal;
        const QuilContext::MaterialResult r = w.shade();
        SCOPED_TRACE(c.name);
        // Asserted before the second record is read, as an index past the end would be undefined
        // behaviour.
        ASSERT_EQ(w.recorder.spawns.size(), 2u);
        const SpawnRecord& spawn = w.recorder.spawns[1];
        EXPECT_EQ(spawn.kind, 1) << "one sampling dimension";
        EXPECT_EQ(spawn.flags, 0x8002);
        // The filter is not part of the ray's weight. It is applied to the returned colour: 0.8 *
        // 0.5 = 0.4, 0.4 * 0.5 = 0.2 and 0.2 * 0.5 = 0.1.
        expectColorNear(spawn.weight, grey(1.0f));
        EXPECT_NEAR(spawn.direction.y, 0.6f, 1e-5f);
        EXPECT_NEAR(spawn.direction.z, 0.8f, 1e-5f);
        // Mirror colour times the filter, plus the background (no fragment, no shadows).
        expectColorNear(r.color, Color(0.4f, 0.2f, 0.1f) + grey(0.5f));
        // This is the value of alpha_contribution_tex, which MayaScene sets to 0.7.
        expectColorNear(r.alpha, grey(0.7f));
        expectColorNear(r.transparency, Color());
    }
}

// The mirror ray is traced only while the ray depth is below the limit. The limit is trace_depth,
// or maxDepth when trace_depth is -1 or limitDepth is on: trace_depth 9 with maxDepth 3 stops at
// depth 3. Reflections must also be on, and a GI ray needs reflective caustics as well.
TEST(WrapperMayaBackground, DepthLimitAndSwitchesStopTheMirrorRay) {
    struct Case {
        const char* name;
        int traceDepth, rayDepth, limitDepth, maxDepth, reflections, giRay, reflectCaustics;
        bool traced;
    } cases[] = {
        {"within trace_depth", 2, 1, 0, 5, 1, 0, 0, true},
        {"at trace_depth", 2, 2, 0, 5, 1, 0, 0, false},
        {"global limit for -1", -1, 5, 0, 5, 1, 0, 0, false},
        {"global limit forced", 9, 3, 1, 3, 1, 0, 0, false},
        {"reflections off", 9, 0, 0, 5, 0, 0, 0, false},
        {"GI ray without reflective caustics", 9, 0, 0, 5, 1, 1, 0, false},
        {"GI ray with reflective caustics", 9, 0, 0, 5, 1, 1, 1, true},
    };
    for (const Case& c : cases) {
        MayaScene w;
        w.set("trace_depth", ParamItem::fromInt(c.traceDepth));
        // These write directly to the settings object that the Wrapper constructor registered with
        // the sequence, before the render begins.
        w.settings.options.limitDepth = c.limitDepth;
        w.settings.options.maxDepth = c.maxDepth;
        w.settings.options.reflectionRefraction = c.reflections;
        w.settings.gi.reflectCaustics = c.reflectCaustics;
        w.begin();
        QuilContext& sc = w.context();
        sc.rayFlags = c.giRay ? 0x10 : camera;
        sc.rayDepth = c.rayDepth;
        const QuilContext::MaterialResult r = w.shade();
        SCOPED_TRACE(c.name);
        // The background ray is recorded in both outcomes; the mirror ray is the second record.
        EXPECT_EQ(w.recorder.spawns.size(), c.traced ? 2u : 1u);
        // Untraced: fully transparent (the core sees what lies behind), nothing of its own.
        expectColorNear(r.color, c.traced ? Color(0.8f, 0.4f, 0.2f) + grey(0.5f) : Color());
        expectColorNear(r.transparency, grey(c.traced ? 0.0f : 1.0f));
    }
}

// A context whose thread index has no pools must still shade: the surface falls back to the base's
// colour without the matte flag, and no BSDF is made.
TEST(WrapperFaults, AThreadWithoutPoolsGetsNoBSDFAndTheBaseShading) {
    Wrapper w;
    w.setBool("matte_surface", true);
    w.base.result = opaqueBaseResult();
    w.background(grey(0.5f));
    w.begin();
    QuilContext& sc = w.context();
    // The scene was built for one thread, so 0 is the only index with pools; 5 lies above the
    // range and -1 below it.
    sc.threadIndex = 5;
    sc.resultFlags = 0;
    EXPECT_EQ(w.bsdfs->newBSDF(sc, 0), nullptr);
    // A refused request must not leave a base BSDF behind.
    EXPECT_EQ(w.base.bsdfsOut.load(), 0);
    expectColorNear(w.shade().color, Color(0.9f, 0.1f, 0.1f));
    EXPECT_EQ(sc.resultFlags & QuilContext::RESULT_MATTE, 0);
    sc.threadIndex = -1;
    EXPECT_EQ(w.bsdfs->newBSDF(sc, 0), nullptr);
    // Puts the valid index back before the destructor ends the frame.
    sc.threadIndex = 0;
}

// Eight threads share one wrapper and one base but have their own contexts. Mixed-up pools or
// fragments would show as wrong colours, equal BSDF pointers or counts that do not return to zero.
TEST(WrapperThreads, RenderThreadsUseTheirOwnPoolsAndFragmentManagers) {
    constexpr int threads = 8;
    Wrapper w("MtlWrapper", threads);
    w.setBool("matte_surface", true);
    w.setBool("shadows", true);
    w.lights.addLight({Vector(0.0f, 0.0f, 1.0f), grey(0.25f), grey(1.0f), 1e18f, 1});
    w.base.reflection = grey(0.2f);
    w.background(grey(0.5f));
    w.begin();
    std::vector<std::thread> workers;
    // One element per thread, so workers write to different memory and need no lock. The main
    // thread reads them only after the joins.
    std::vector<int> wrong(threads, 0);
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop changes it while the worker runs. The rest is captured by
        // reference and outlives the workers, which are joined below.
        workers.emplace_back([&, t] {
            QuilContext& sc = w.context(t);
            FragmentList list;
            DefaultFragment fragment;
            for (int i = 0; i < 200; ++i) {
                // Odd passes shade with a fragment and list, even passes without, so each thread
                // keeps switching between the two paths.
                sc.fragment = (i & 1) ? &fragment : nullptr;
                sc.fragments = (i & 1) ? &list : nullptr;
                w.material->shade(sc);
                // Checked on even passes only, since with a fragment the background leaves the
                // colour. The expected value is 0.2 reflection + 0.5 * 0.25 shadowed background =
                // 0.325.
                if (!(i & 1) && std::abs(sc.mtlResult.color.r - (0.2f + 0.5f * 0.25f)) > 1e-5f) ++wrong[t];
                BSDFSampler* a = w.bsdfs->newBSDF(sc, 0);
                BSDFSampler* b = w.bsdfs->newBSDF(sc, 0);
                // Both BSDFs are held at once, so the pool must give two different objects.
                if (!a || !b || a == b) ++wrong[t];
                w.bsdfs->deleteBSDF(sc, b);
                w.bsdfs->deleteBSDF(sc, a);
            }
            // The list and fragment end with this lambda, while the context lives on in the
            // renderer.
            sc.fragment = nullptr;
            sc.fragments = nullptr;
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(wrong[t], 0) << t;
        EXPECT_EQ(w.wrapper().samplerPools().pool(t)->objectsInUse(), 0);
        // 200 passes with two BSDFs each are served by two objects, so deleted ones must go back
        // to the pool of the thread that made them.
        EXPECT_EQ(w.wrapper().samplerPools().pool(t)->objectsMade(), 2u);  // two at a time, recycled
        EXPECT_EQ(w.wrapper().fragmentManager(t)->getNumOut(), 0);
    }
    EXPECT_EQ(w.base.bsdfsOut.load(), 0);
    // 8 * 200 = 1600: each shade call reaches the base exactly once, and newBSDF does not shade
    // it.
    EXPECT_EQ(w.base.shades.load(), threads * 200);
}

}  // namespace
