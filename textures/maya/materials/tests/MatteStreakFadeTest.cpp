// MayaMtlMatte and MtlStreakFade over a base material that leaves a set shading result and
// records what it is asked: the matte modes on camera rays, the streak fade by the hit's place
// along its streak, the result's fragments, and BSDF calls handed to the base.
#include "qutils/Fragment.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

using Result = QuilContext::MaterialResult;

// The braces follow the order color, alpha, transparency, alphaTransparency. The four values
// differ, so a member that is swapped or overwritten shows up in the comparison.
const Result baseResult = {{0.5f, 0.6f, 0.7f}, {0.8f, 0.8f, 0.8f}, {0.1f, 0.2f, 0.3f}, {0.2f, 0.2f, 0.2f}};
// Used only for its identity: the tests compare this pointer and never dereference it, so no
// sampler object has to exist.
BSDFSampler* const baseSampler = reinterpret_cast<BSDFSampler*>(0x1000);

// The base that the wrappers are connected to. It overwrites the whole shading result with known
// values and records its arguments, so a test can tell both what the base left behind and how it
// was called.
class ProbeMaterial : public QuilMaterial {
public:
    explicit ProbeMaterial(QuilPluginDesc* desc) : QuilMaterial(desc) {}
    int shade(QuilContext& rc) override {
        seenFlags = rc.rayFlags;
        rc.mtlResult = baseResult;
        return 5;
    }
    int shadeExtra(QuilContext&) override { return 7; }
    BSDFSampler* newBSDF(QuilContext&, int flags) override {
        newFlags = flags;
        return baseSampler;
    }
    void deleteBSDF(QuilContext&, BSDFSampler* bsdf) override { deleted = bsdf; }

    // The value -1 differs from the flags the tests pass, so a call that never reached the probe
    // is not mistaken for one that did.
    int seenFlags = -1, newFlags = -1;
    BSDFSampler* deleted = nullptr;
};

// Function statics keep one descriptor and its parameter list alive for the whole run, while
// scenes come and go. The list is declared first because the descriptor is given its address. Both
// interfaces named here are the ones BaseMaterial::lookUp asks for.
UserPluginDesc<ProbeMaterial>& probeDesc() {
    static QuilParameterListDesc params;
    static UserPluginDesc<ProbeMaterial> desc(2026121402, "MayaProbeMaterial", &params,
                                              {InterfaceIDs::Material, InterfaceIDs::BSDF});
    return desc;
}

// A scene with one probe base, shared by the wrappers that matte() and fade() create unless
// withBase is false. Since the base is shared, its records describe the last call made through any
// of them.
struct MaterialScene : NodeScene {
    MaterialScene() : fragments(&manager) {
        // The descriptor is registered before node() asks for the probe by its name.
        probeDesc().registerPlugin(&host);
        base = static_cast<ProbeMaterial*>(node("MayaProbeMaterial"));
    }
    Plugin* matte(int mode, bool withBase = true) {
        Plugin* p = node("MayaMtlMatte");
        set(p, "mode", ParamItem::fromInt(mode));
        if (withBase) connect(p, "base_mtl", base);
        return p;
    }
    Plugin* fade(float amount, bool withBase = true) {
        Plugin* p = node("MtlStreakFade");
        set(p, "fade", ParamItem::fromFloat(amount));
        if (withBase) connect(p, "base_mtl", base);
        return p;
    }
    MaterialInterface* material(Plugin* p) {
        rc();
        return static_cast<MaterialInterface*>(p->getInterface(InterfaceIDs::Material));
    }
    // Shades a camera hit (or one at the depth and flags given) with a fragment holding a
    // reflection colour of weight 0.3; returns the result.
    Result shade(Plugin* p, int depth = 0, int flags = QuilContext::RAY_CAMERA) {
        QuilContext& context = rc();
        // Emptying the list makes the new fragment number 0, the one that reflection() and the
        // weight checks read.
        fragments.releaseAll();
        Fragment* f = fragments.newFragment();
        f->addToChannel(102, Color(0.8f, 0.4f, 0.2f));
        f->weight = 0.3f;
        context.fragments = &fragments;
        context.shadeIndex = depth;
        context.rayFlags = flags;
        // Starting from a fresh result keeps values of an earlier shade from passing for this
        // one's. hitInfo is not reset here, so a hitParam set by a test stays in force for the
        // shades that follow.
        context.mtlResult = Result{};
        material(p)->shade(context);
        return context.mtlResult;
    }
    // Gives -1 in each channel when the fragment has no such colour, which is what a reset
    // fragment is expected to show.
    Color reflection() {
        Color c;
        return fragments.get(0)->getChannel(102, c) ? c : Color(-1, -1, -1);
    }

    ProbeMaterial* base = nullptr;
    // Declared before the list, which receives its address in the constructor; members are
    // destroyed in reverse order, so the manager also outlives the list.
    DefaultFragmentManager manager{4};
    FragmentList fragments;
};

Color grey(float v) { return Color(v, v, v); }

// Compares twelve floats with a small tolerance, since scaled values need not be exact. The three
// tables must keep the same member order, or a failure would be reported under the wrong name.
void expectResult(const Result& got, const Result& expected, const char* what) {
    const Color* g[] = {&got.color, &got.alpha, &got.transparency, &got.alphaTransparency};
    const Color* e[] = {&expected.color, &expected.alpha, &expected.transparency, &expected.alphaTransparency};
    const char* names[] = {"color", "alpha", "transparency", "alphaTransparency"};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR((*g[i])[k], (*e[i])[k], 1e-6f) << what << ": " << names[i] << " " << k;
}

TEST(MayaMtlMatte, RaysOtherThanCameraHitsShadeAsTheBase) {
    MaterialScene scene;
    std::vector<Plugin*> mattes;
    // The 7 covers values outside the documented modes. Opacity 0.25 would be visible if a mode
    // were applied by mistake: solid matte, for one, would give alpha 0.25 in place of the base's
    // 0.8.
    for (int mode : {0, 1, 2, 3, 7}) {
        Plugin* p = scene.matte(mode);
        scene.set(p, "matte_opacity", ParamItem::fromFloat(0.25f));
        mattes.push_back(p);
    }
    for (Plugin* p : mattes) {
        // The ray still carries the camera flag here, so the depth of 1 alone must send it to the
        // base.
        expectResult(scene.shade(p, 1), baseResult, "reflection ray");
        // Equality also shows that the black hole mode adds no matte pass flag on these rays.
        EXPECT_EQ(scene.base->seenFlags, QuilContext::RAY_CAMERA);
        expectResult(scene.shade(p, 0, QuilContext::RAY_REFLECT), baseResult, "not a camera ray");
        EXPECT_EQ(scene.reflection(), Color(0.8f, 0.4f, 0.2f));
    }
}

TEST(MayaMtlMatte, OpacityModesOnCameraHits) {
    // The rows come in telling pairs: an unset gain must equal a gain of 1, which fixes the
    // fallback, and 0.1 against 0.11 fixes the threshold as exclusive. Modes 7 and -1 check both
    // sides of the valid range.
    struct Case {
        const char* what;
        int mode;
        float opacity, alphaTransparency;  // < 0: unset
        Color alpha, transparency;
    } cases[] = {
        {"solid matte", 1, 0.6f, -1, grey(0.6f), grey(0)},
        {"opacity gain 0", 2, 0.0f, -1, grey(0), grey(1)},
        {"opacity gain 1", 2, 1.0f, -1, grey(0.8f), grey(0.2f)},
        {"opacity gain 0.5", 2, 0.5f, -1, grey(0.4f), grey(0.6f)},
        {"opacity gain unset", 2, -1, -1, grey(0.8f), grey(0.2f)},
        {"solid alpha at 0.1", 3, 0.6f, 0.1f, grey(0.6f), grey(0)},
        {"solid alpha above 0.1", 3, 0.6f, 0.11f, grey(0.6f), grey(1)},
        {"solid alpha, transparency unset", 3, 0.6f, -1, grey(0.6f), grey(1)},
        {"mode 7 as solid alpha", 7, 0.6f, 0.1f, grey(0.6f), grey(0)},
        {"mode -1 as solid alpha", -1, 0.6f, 0.5f, grey(0.6f), grey(1)},
    };
    MaterialScene scene;
    std::vector<Plugin*> mattes;
    for (const Case& c : cases) {
        Plugin* p = scene.matte(c.mode);
        // Negative entries skip the call, leaving the parameter unconnected so that the fallback
        // in shade is what gets tested.
        if (c.opacity >= 0) scene.set(p, "matte_opacity", ParamItem::fromFloat(c.opacity));
        if (c.alphaTransparency >= 0) scene.set(p, "alpha_transparency", ParamItem::fromFloat(c.alphaTransparency));
        mattes.push_back(p);
    }
    // The mattes were added in the order of the cases, so one index serves both.
    for (size_t i = 0; i < mattes.size(); ++i) {
        const Case& c = cases[i];
        // Colour and extra colour stay the base's.
        expectResult(scene.shade(mattes[i]), {baseResult.color, c.alpha, baseResult.transparency, c.transparency}, c.what);
    }
    // Without a base the empty result takes the mode.
    expectResult(scene.shade(scene.matte(1, false)), {grey(0), grey(1), grey(0), grey(0)}, "solid matte, no base");
}

TEST(MayaMtlMatte, BlackHole) {
    MaterialScene scene;
    Plugin* withBase = scene.matte(0);
    Plugin* alone = scene.matte(0, false);
    // The base shades as for a matte pass; only its extra colour is kept.
    const int flags = QuilContext::RAY_CAMERA | 0x100;
    // The additional bit 0x100 lets the next two checks show that the incoming flags are extended
    // for the base, not replaced, and come back unchanged afterwards.
    expectResult(scene.shade(withBase, 0, flags), {grey(0), grey(0), baseResult.transparency, grey(0)}, "with base");
    EXPECT_EQ(scene.base->seenFlags, flags | QuilContext::RAY_MATTE_PASS);
    EXPECT_EQ(scene.rc().rayFlags, flags);
    EXPECT_EQ(scene.reflection(), Color(0.8f, 0.4f, 0.2f));
    // With a base the black hole leaves the fragments alone, so colour and weight are still those
    // that shade() set up.
    EXPECT_EQ(scene.fragments.get(0)->weight, 0.3f);
    // Alone, everything goes black and the fragments start again with weight 1.
    expectResult(scene.shade(alone), {grey(0), grey(0), grey(0), grey(0)}, "no base");
    // The second shade built a new fragment of weight 0.3, so the 1 can only come from the reset.
    EXPECT_EQ(scene.fragments.get(0)->weight, 1.0f);
    EXPECT_EQ(scene.reflection(), Color(-1, -1, -1));
}

TEST(MtlStreakFade, FadesByThePlaceAlongTheStreak) {
    MaterialScene scene;
    Plugin* half = scene.fade(0.5f);
    // Limited to 1 at frame begin, so it must leave the base's result and fragments as they are.
    Plugin* above = scene.fade(2.0f);
    Plugin* alone = scene.fade(0.5f, false);
    Plugin* unfaded = scene.fade(1.0f, false);
    scene.rc().hitInfo.hitParam = 1.0f;
    // k = 0.5, b = 0.5: everything halved, then b added to both transparencies.
    const Result halved = {{0.25f, 0.3f, 0.35f}, grey(0.4f), {0.55f, 0.6f, 0.65f}, grey(0.6f)};
    expectResult(scene.shade(half), halved, "fade 0.5");
    EXPECT_EQ(scene.reflection(), Color(0.4f, 0.2f, 0.1f));
    expectResult(scene.shade(above), baseResult, "fade above 1");
    EXPECT_EQ(scene.reflection(), Color(0.8f, 0.4f, 0.2f));
    expectResult(scene.shade(unfaded), {grey(0), grey(1), grey(0), grey(0)}, "no base");
    // The empty result is black with alpha 1, so halving gives alpha 0.5 and adding b lifts both
    // transparencies from 0 to 0.5; the colour stays 0.
    expectResult(scene.shade(alone), {grey(0), grey(0.5f), grey(0.5f), grey(0.5f)}, "no base, fade 0.5");
    // Far along the streak nothing is left but transparency.
    scene.rc().hitInfo.hitParam = 4.0f;
    expectResult(scene.shade(half), {grey(0), grey(0), grey(2), grey(2)}, "b = 2");
}

TEST(MayaWrapperMaterials, BSDFAndSecondOperationGoToTheBase) {
    MaterialScene scene;
    Plugin* matte = scene.matte(2);
    Plugin* fade = scene.fade(0.5f);
    Plugin* fadeAlone = scene.fade(0.5f, false);
    QuilContext& rc = scene.rc();
    for (Plugin* p : {matte, fade}) {
        auto* bsdf = static_cast<BSDFInterface*>(p->getInterface(InterfaceIDs::BSDF));
        ASSERT_NE(bsdf, nullptr);
        EXPECT_EQ(bsdf->newBSDF(rc, 3), baseSampler);
        EXPECT_EQ(scene.base->newFlags, 3);
        bsdf->deleteBSDF(rc, baseSampler);
        EXPECT_EQ(scene.base->deleted, baseSampler);
        // Cleared so that the fade cannot pass on the pointer the matte left, and so that the
        // check after the loop can prove that a fade without a base deletes nothing.
        scene.base->deleted = nullptr;
    }
    auto* aloneBSDF = static_cast<BSDFInterface*>(fadeAlone->getInterface(InterfaceIDs::BSDF));
    EXPECT_EQ(aloneBSDF->newBSDF(rc, 3), nullptr);
    aloneBSDF->deleteBSDF(rc, baseSampler);
    EXPECT_EQ(scene.base->deleted, nullptr);
    // The two wrappers differ here: the fade forwards shadeExtra and returns the probe's 7, while
    // the matte does not override it and answers 0. Without a base, BaseMaterial supplies the 0.
    EXPECT_EQ(scene.material(matte)->shadeExtra(rc), 0);
    EXPECT_EQ(scene.material(fade)->shadeExtra(rc), 7);
    EXPECT_EQ(scene.material(fadeAlone)->shadeExtra(rc), 0);
}

}  // namespace
