// BRDFSimbiont at a hit: the camera fade, the tweaks handed to the engine, which channels are
// asked for (anisotropy, coat, shadow rays, the hit cache, the bump test value), the layers and
// their values, the two-sided bit and normal flip, singular uvw bases, hits outside a frame, and
// render threads sharing one engine instance.
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DarkTreeScene.h"
#include "core/tests/material/MaterialTestDoubles.h"

namespace {

using namespace QUtils;
using quiltest::DarkTreeScene;

// Compared per component with a small absolute tolerance, because the expected values are products
// worked out by hand in decimal and the plug-in's are rounded floats.
void expectColor(const Color& got, const Color& want, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
}

// For computed vectors. Where a value must come back untouched, such as a context normal after the
// set-up, the tests use EXPECT_EQ instead.
void expectVector(const Vector& got, const Vector& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The material of one hit with these lines replacing the full material's channels of the same
// numbers.
std::string materialWith(const std::string& lines) { return quiltest::fullMaterial() + lines; }

// The calls of one hit (its sampler given back).
std::vector<DteCallRecord> hitCalls(DarkTreeScene& s, int flags = 0) {
    // Empties the record first, so the result holds the calls of this hit and its release and none
    // from loading the material.
    s.takeCalls();
    MyBSDF* bsdf = s.hit(flags);
    // A fatal assertion needs a function returning void, so a missing sampler is reported here and
    // then skipped by the test below.
    EXPECT_NE(bsdf, nullptr);
    if (bsdf) s.release(bsdf);
    return s.takeCalls();
}

// The fade is (distance - near) / (far - near), held to 0 to 1. At distance 3, near 1 and far 5
// give 0.5, near 1 and far 2 give 2 and so 1, and near 4 and far 8 give -0.25 and so 0. A far
// distance not above the near one gives 0, even for 2 and 2, where the hit lies beyond both.
TEST(SimbiontHit, CameraDistanceFade) {
    struct Row {
        float nearDist, farDist, fade;
    };
    // The hit is 3 from the camera.
    const Row rows[] = {{2.0f, 2.0f, 0.0f}, {6.0f, 5.0f, 0.0f}, {1.0f, 5.0f, 0.5f}, {1.0f, 2.0f, 1.0f}, {4.0f, 8.0f, 0.0f}};
    for (const Row& r : rows) {
        DarkTreeScene s;
        s.set("near_camera_dist", ParamItem::fromFloat(r.nearDist));
        s.set("far_camera_dist", ParamItem::fromFloat(r.farDist));
        // Straight above the hit at (1, 2, 0), so the distance is exactly 3 and the fades can be
        // compared without a tolerance.
        s.host.getRenderer().frame.cameraPos = TracePoint(1.0, 2.0, 3.0);
        s.begin();
        const std::vector<DteCallRecord> calls = hitCalls(s);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].input.fade, r.fade) << "near " << r.nearDist << " far " << r.farDist;
    }
}

// Eight slots are filled and four reach the engine, in slot order: 0, 1, 2 and 9. A slot that is
// skipped, for whichever reason, does not stop the ones after it.
TEST(SimbiontHit, TweaksOfTheMaterialWithATextureAreHandedOn) {
    DarkTreeScene s(materialWith("tweak A 1\ntweak B 3\ntweak C 5\ntweak D 4\ntweak E 7\n"));
    ConstFloatTexture half(0.5f), quarter(0.25f);
    ConstIntTexture three(3);
    ConstColorTexture colour(AColor(0.1f, 0.2f, 0.3f, 1.0f));
    // The kind picks the parameter that receives the texture: slot 0 with "float" sets
    // tweak_float_0. A null texture leaves the slot with just its name and enable flag.
    struct Slot {
        int index;
        bool enabled;
        const char* name;
        const char* kind;
        PluginBase* texture;
    };
    // Slots 5 and 9 both name E, and only the second has a texture, so the value 0.25 shows that
    // the later slot was used. Slot 6 repeats A and would add a fifth tweak if its enable flag
    // were ignored.
    const Slot slots[] = {
        {0, true, "A", "float", &half},        // float
        {1, true, "B", "int", &three},         // integer (engine kind 3)
        {2, true, "C", "color", &colour},      // colour
        {3, true, "D", "float", &half},        // engine kind 4: unsupported
        {4, true, "Nope", "float", &half},     // not in the material
        {5, true, "E", nullptr, nullptr},      // no texture
        {6, false, "A", "float", &half},       // not enabled
        {9, true, "E", "float", &quarter},     // float (engine kind 7), the last enabled slot
    };
    for (const Slot& slot : slots) {
        const std::string n = std::to_string(slot.index);
        s.set(("tweak_enable_" + n).c_str(), ParamItem::fromBool(slot.enabled));
        s.set(("tweak_name_" + n).c_str(), ParamItem::fromString(slot.name));
        if (slot.texture) s.set(("tweak_" + std::string(slot.kind) + "_" + n).c_str(), ParamItem::fromPlugin(slot.texture));
    }
    s.begin();
    const std::vector<DteCallRecord> calls = hitCalls(s);
    ASSERT_FALSE(calls.empty());
    const std::vector<DteTweakRecord>& tweaks = calls[0].tweaks;
    // Fatal, because the checks below index all four entries.
    ASSERT_EQ(tweaks.size(), 4u);
    float f = 0.0f;
    int i = 0;
    float c[3] = {};
    EXPECT_EQ(tweaks[0].tag, 100);
    std::memcpy(&f, tweaks[0].value, 4);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(tweaks[1].tag, 101);
    std::memcpy(&i, tweaks[1].value, 4);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(tweaks[2].tag, 102);
    // Twelve bytes are three floats: the texture's alpha is not part of what is compared.
    std::memcpy(c, tweaks[2].value, 12);
    EXPECT_EQ(c[0], 0.1f);
    EXPECT_EQ(c[1], 0.2f);
    EXPECT_EQ(c[2], 0.3f);
    // Tags follow the material's tweak lines, not the slots: E is the fifth line, so 100 + 4. D
    // holds 103 although it is never handed on.
    EXPECT_EQ(tweaks[3].tag, 104);
    std::memcpy(&f, tweaks[3].value, 4);
    EXPECT_EQ(f, 0.25f);
}

// A channel that switches a feature is still asked for when it is 0, and only those depending on
// it drop out: 11 stays while 12 goes, and 17 stays while 18, 19 and 20 go.
TEST(SimbiontHit, ChannelsAskedFor) {
    struct Row {
        const char* what;
        std::string material;
        int rayFlags;
        std::vector<int> channels;
    };
    const Row rows[] = {
        {"anisotropy 0 skips its direction", materialWith("channel 11 0\n"), 0,
         {21, 22, 0, 3, 6, 9, 10, 11, 13, 16, 17, 18, 19, 20, 5, 15}},
        {"coat 0 skips its glossiness, offset and blend", materialWith("channel 17 0\n"), 0,
         {21, 22, 0, 3, 6, 9, 10, 11, 12, 13, 16, 17, 5, 15}},
        {"shadow rays ask for bump and opacity only", quiltest::fullMaterial(), QuilContext::RAY_SHADOW, {21, 22}},
    };
    for (const Row& r : rows) {
        DarkTreeScene s(r.material);
        s.begin();
        // The shadow flag travels in the context; the flags argument of newBSDF stays 0 in all
        // three rows.
        s.context().rayFlags = r.rayFlags;
        EXPECT_EQ(DarkTreeScene::channels(hitCalls(s)), r.channels) << r.what;
    }
}

// The cache holds the bump and opacity answers, keyed by ray serial and depth. The steps change
// one thing at a time: ray type, depth, serial and then frame. The ray type is not part of the
// key, so what a shadow ray stored also serves a camera ray.
TEST(SimbiontHit, HitCacheAnswersTheSameRaySerialAndDepthOnAThread) {
    DarkTreeScene s(materialWith("channel 21 0.6 0 0.8\n"));
    s.begin();
    QuilContext& sc = s.context();
    sc.rayFlags = QuilContext::RAY_SHADOW;
    EXPECT_EQ(DarkTreeScene::channels(hitCalls(s)), (std::vector<int>{21, 22}));
    EXPECT_TRUE(DarkTreeScene::channels(hitCalls(s)).empty()) << "same serial and depth: from the cache";
    sc.rayFlags = 0;
    MyBSDF* bsdf = s.hit();
    const std::vector<int> seen = DarkTreeScene::channels(s.takeCalls());
    // Channel 0 normally comes third, after 21 and 22; finding it first means that both were
    // skipped.
    EXPECT_EQ(seen.front(), 0) << "a camera ray of the same serial takes bump and opacity from the cache";
    // The cached answers must give the same layers as fresh ones. The bump is -(N x (0.6, 0, 0.8))
    // = (0, -0.6, 0), and the transparency is 1 - 0.75 = 0.25.
    expectVector(bsdf->bump.bumpVector, Vector(0.0f, -0.6f, 0.0f), "cached bumped normal");
    expectColor(bsdf->getTransparency(sc), Color(0.25f, 0.25f, 0.25f), "cached opacity");
    s.release(bsdf);
    sc.rayFlags = QuilContext::RAY_SHADOW;
    sc.rayDepth = 1;
    EXPECT_EQ(DarkTreeScene::channels(hitCalls(s)), (std::vector<int>{21, 22})) << "another depth";
    // The depth stays at 1 from the step before, so the serial alone accounts for the new
    // evaluation.
    sc.raySerial = 8;
    EXPECT_EQ(DarkTreeScene::channels(hitCalls(s)), (std::vector<int>{21, 22})) << "another serial";
    s.host.frameEnd();
    s.host.frameBegin(1.0);
    // Serial 8 and depth 1 were answered just before the frame ended, so an entry kept across
    // frames would show up as an empty list.
    EXPECT_EQ(DarkTreeScene::channels(hitCalls(s)), (std::vector<int>{21, 22})) << "a new frame starts empty";
}

// Bump is skipped for some pairs of inherited value and factor, while opacity is asked for in each
// row. At value 2 a factor of 1 still gets the bump and 0.9 does not; at value 0.5 even a factor
// of 0 gets it.
TEST(SimbiontHit, BumpChannelFollowsTheInheritedRayValue) {
    struct Row {
        float value, factor;
        bool bump;
    };
    const Row rows[] = {{0.5f, 0.0f, true}, {2.0f, 1.0f, true}, {2.0f, 0.9f, false}, {1e18f, 0.4f, false}};
    for (const Row& r : rows) {
        DarkTreeScene s;
        s.begin();
        s.context().inheritedRayValue = r.value;
        s.context().inheritedRayFactor = r.factor;
        // A shadow ray cuts the list to 21 and 22, so the rows differ in the bump channel alone.
        s.context().rayFlags = QuilContext::RAY_SHADOW;
        const std::vector<int> want = r.bump ? std::vector<int>{21, 22} : std::vector<int>{22};
        EXPECT_EQ(DarkTreeScene::channels(hitCalls(s)), want)
            << "p " << r.value << " s " << r.factor;
    }
}

// Takes one hit apart layer by layer and checks the numbers that the channels of the full material
// lead to. The bump channel is tilted so that the main bump, the layer normal and the coat's own
// bump all differ from one another.
TEST(SimbiontHit, LayersAndTheirValues) {
    DarkTreeScene s(materialWith("channel 21 0.6 0 0.8\n"));
    s.begin();
    QuilContext& sc = s.context();
    // Copies, because the context is handed to newBSDF by reference and must still hold the same
    // normal and point when the call returns.
    const Vector normal = sc.bumpedNormal;
    const TracePoint point = sc.shadePoint;
    BSDFSampler* outer = s.bsdfs->newBSDF(sc, 0);
    ASSERT_NE(outer, nullptr);
    MyBSDF* b = s.layers(outer);
    EXPECT_EQ(sc.bumpedNormal, normal);
    EXPECT_EQ(sc.shadePoint, point);

    ASSERT_EQ(b->getNumBSDFs(), 6);
    // The wrapper is a member of the layered BSDF it wraps, which is how layers() gets from one to
    // the other and how release() finds what to hand back.
    ASSERT_EQ(outer->getBRDF(0), static_cast<BRDFSampler*>(&b->bump));
    Color w;
    EXPECT_EQ(b->getSubBRDF(0, w), static_cast<BRDFSampler*>(&b->light));
    // The coat appears through its bump wrapper and never on its own; the last check of this test
    // confirms what that wrapper holds.
    EXPECT_EQ(b->getSubBRDF(1, w), static_cast<BRDFSampler*>(&b->coatBump));
    EXPECT_EQ(b->getSubBRDF(2, w), static_cast<BRDFSampler*>(&b->glossy));
    EXPECT_EQ(b->getSubBRDF(3, w), static_cast<BRDFSampler*>(&b->mirror));
    EXPECT_EQ(b->getSubBRDF(4, w), static_cast<BRDFSampler*>(&b->diffuse));
    EXPECT_EQ(b->getSubBRDF(5, w), static_cast<BRDFSampler*>(&b->refraction));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b->getLayerWeight(i), Color()) << i;
    EXPECT_EQ(b->sideWord, 1);
    expectColor(b->getTransparency(sc), Color(0.25f, 0.25f, 0.25f), "opacity complement");

    // Bumped normal (0.6, 0, 0.8): b = N x bumped = (0, 0.6, 0); the layers see N + N x (-b).
    expectVector(b->bump.bumpVector, Vector(0.0f, -0.6f, 0.0f), "main bump");
    // N x (0, -0.6, 0) is (0.6, 0, 0), so the sum is (0.6, 0, 1), and dividing by its length
    // 1.16619 gives this normal. It is not the bumped normal (0.6, 0, 0.8) that the channel
    // returned.
    const Vector layerNormal(0.5144958f, 0.0f, 0.8574929f);
    expectVector(b->diffuse.baseNormal, layerNormal, "diffuse normal");
    expectColor(b->diffuse.diffuse, Color(0.1f, 0.2f, 0.3f), "diffuse colour x amount");
    EXPECT_EQ(b->diffuse.oneSided, 1);
    // With B at zero the angle-dependent term of the Oren-Nayar model drops out.
    EXPECT_EQ(b->diffuse.orenNayarB, 0.0f);

    // Clear white glass: nothing held back, shadows and alpha left alone, no exit colour.
    expectColor(b->refraction.filterColor, Color(1.0f, 1.0f, 1.0f), "glass filter");
    expectColor(b->refraction.transparency, Color(), "glass transparency");
    EXPECT_EQ(b->refraction.shadowMode, 0);
    EXPECT_EQ(b->refraction.rayValueForChild, 1e18f);
    EXPECT_EQ(b->refraction.affectAlpha, 0);
    EXPECT_EQ(b->refraction.exitColorOn, 0);
    EXPECT_EQ(b->refraction.traceRefractions, 1);
    EXPECT_EQ(b->refraction.cutoff, 0.01f);

    expectColor(b->mirror.reflectColor, Color(0.4f, 0.4f, 0.4f), "mirror amount");
    // The mirror lets through the complement of its amount, 1 - 0.4. The glossy layer below
    // differs: its transparency stays 1 whatever its amount.
    expectColor(b->mirror.transparency, Color(0.6f, 0.6f, 0.6f), "mirror transparency");
    EXPECT_EQ(b->mirror.sideWord, 1);

    // Glossy: colour 1 + (d - 1) tint = (0.6, 0.7, 0.8) times the glossy amount 0.3; glossiness
    // 0.5 + 0.5 * 0.6 = 0.8 gives 1 / 0.2^3.5 - 1; anisotropy (0.7 * 0.5)^2.
    expectColor(b->glossy.filterColor, Color(0.18f, 0.21f, 0.24f), "glossy colour");
    expectColor(b->glossy.transparency, Color(1.0f, 1.0f, 1.0f), "glossy set-up mode 2");
    // The tolerance is wider here because raising the small remainder 0.2 to the power -3.5
    // magnifies the rounding of the glossiness.
    EXPECT_NEAR(b->glossy.reflectExponent, 278.5085f, 1e-2f);
    EXPECT_NEAR(b->glossy.anisotropy, 0.1225f, 1e-6f);
    EXPECT_EQ(b->glossy.numSamples, 64);
    expectVector(b->glossy.normal, layerNormal, "glossy normal");

    // Channel 0, (0.2, 0.4, 0.6), times the amount 0.25.
    expectColor(b->light.emitColor, Color(0.05f, 0.1f, 0.15f), "self-illumination");
    expectColor(b->light.transparency, Color(1.0f, 1.0f, 1.0f), "self-illumination passes light");

    // Coat: blend 0.5 of bumped and N is (0.3, 0, 0.9) / |.|; offset N * 0.01; glossiness
    // 0.5 + 0.5 * 0.2 = 0.6 gives 1 / 0.4^3.5 - 1.
    expectColor(b->coat.filterColor, Color(0.5f, 0.5f, 0.5f), "coat amount");
    EXPECT_NEAR(b->coat.reflectExponent, 23.70529f, 1e-3f);
    // (0.3, 0, 0.9) has length 0.9486833, so its x becomes 0.3162278, and -(N x blended) turns
    // that into the y component seen here.
    expectVector(b->coatBump.bumpVector, Vector(0.0f, -0.3162278f, 0.0f), "coat bump");
    expectVector(b->coatBump.bumpOffset, Vector(0.0f, 0.0f, 0.01f), "coat offset");
    EXPECT_EQ(b->coatBump.wrappedBSDF, static_cast<BSDFSampler*>(&b->coat));
    // The outer sampler from newBSDF is what goes back, not the layers inside it.
    s.bsdfs->deleteBSDF(sc, outer);
}

// Linear channels overflow far from their origin: a bump answer that is not finite is no bump,
// any other channel that is not finite takes its default (diffuse colour (1, 0, 0)).
TEST(SimbiontHit, NonFiniteAnswersAreNoBumpAndTheDefaults) {
    // The base values and the slope of 3e38 are still finite floats, so the file itself loads; the
    // overflow arises only when a point is evaluated.
    DarkTreeScene s(materialWith("channel 0 0.2 0.4 0.6 linear 3e38 0 0\nchannel 21 0 0 1 linear 3e38 0 0\n"
                                 "channel 22 0.75 linear 3e38 0 0\n"));
    s.begin();
    QuilContext& sc = s.context();
    sc.shadePoint = TracePoint(1000.0, 2.0, 0.0);  // 25.4 in the engine's units: 3e38 x 25.4 overflows
    BSDFSampler* outer = s.bsdfs->newBSDF(sc, 0);
    ASSERT_NE(outer, nullptr);
    MyBSDF* b = s.layers(outer);
    expectVector(b->bump.bumpVector, Vector(), "no bump");
    // The factor 0.5 tells this apart from the full red of a material that failed to load: only
    // the one channel fell back, and the amount is still the file's.
    expectColor(b->diffuse.diffuse, Color(0.5f, 0.0f, 0.0f), "default colour x amount");
    // The opacity falls back to 1, whose complement is 0.
    expectColor(b->getTransparency(sc), Color(), "default opacity complement");
    s.bsdfs->deleteBSDF(sc, outer);
}

// A two-sided material hit from behind has its normals flipped for the set-up and restored
// afterwards. The diffuse layer negates the normal of a back-side hit once more, so two-sided ends
// at +N, while single-sided, which is not flipped first, ends at -N.
TEST(SimbiontHit, TwoSidedBitAndTheNormalFlip) {
    struct Row {
        const char* what;
        const char* twoSided;
        int backSide;
        int sideWord;
        Vector diffuseNormal;
    };
    const Row rows[] = {
        {"exactly 1e-6 stays single-sided", "1e-6", 0, 1, Vector(0.0f, 0.0f, 1.0f)},
        {"above 1e-6 is two-sided", "2e-6", 0, 0, Vector(0.0f, 0.0f, 1.0f)},
        // Flipped during the set-up: the diffuse layer keeps -(-N) for a back-side hit.
        {"two-sided back side: normals flipped for the set-up", "1", 1, 0, Vector(0.0f, 0.0f, 1.0f)},
        {"single-sided back side: not flipped", "0", 1, 1, Vector(0.0f, 0.0f, -1.0f)},
    };
    for (const Row& r : rows) {
        DarkTreeScene s(materialWith(std::string("channel 15 ") + r.twoSided + "\n"));
        s.begin();
        QuilContext& sc = s.context();
        // Set by hand while the normals still point up, so the sign of the diffuse normal depends
        // on the flag and the flip alone.
        sc.backSide = r.backSide;
        const Vector geom = sc.geomNormal, shading = sc.bumpedNormal;
        MyBSDF* b = s.hit();
        ASSERT_NE(b, nullptr) << r.what;
        EXPECT_EQ(b->sideWord, r.sideWord) << r.what;
        EXPECT_EQ(b->mirror.sideWord, r.sideWord) << r.what;
        expectVector(b->diffuse.baseNormal, r.diffuseNormal, r.what);
        // Compared exactly: negating a float twice loses nothing, so even a tiny difference means
        // that the context was not restored.
        EXPECT_EQ(sc.geomNormal, geom) << r.what << ": flipped back";
        EXPECT_EQ(sc.bumpedNormal, shading) << r.what;
        EXPECT_EQ(sc.normalFlipped, 0) << r.what;
        s.release(b);
    }
}

// Index 0 yields the object itself unless sideWord and backSideWord are both 1, a single-sided
// material seen from behind. Index 1 yields null in both cases tried. The two words are
// overwritten here to reach the cases without setting up a hit for each.
TEST(SimbiontHit, MyBSDFAnswersTheSidesOfTheSideRule) {
    DarkTreeScene s;
    s.begin();
    MyBSDF* b = s.hit();
    b->sideWord = 1;
    b->backSideWord = 1;
    EXPECT_EQ(b->getBRDF(0), nullptr);
    b->backSideWord = 0;
    EXPECT_EQ(b->getBRDF(0), static_cast<BRDFSampler*>(b));
    EXPECT_EQ(b->getBRDF(1), nullptr);
    b->sideWord = 0;
    EXPECT_EQ(b->getBRDF(1), nullptr);
    EXPECT_EQ(b->getBRDF(0), static_cast<BRDFSampler*>(b));
    EXPECT_EQ(b->useIrradianceMap(), 1);
    EXPECT_EQ(b->getNumSamples(s.context(), 0), 0);
    EXPECT_EQ(b->getRenderChannels(), nullptr);
    s.release(b);
}

// The engine's point is the origin of the uvw transform, (10, 20, 30) * 0.0254 = (0.254, 0.508,
// 0.762); the hit's own (1, 2, 0) plays no part. Directions are turned by the matrix on the way in
// and by its inverse on the way back.
TEST(SimbiontHit, UVWBasisCarriesPointNormalAndAnisotropyDirection) {
    DarkTreeScene s(materialWith("channel 21 0 0 1\n"));
    // World to uvw: (x, y, z) -> (y, -x, z), origin (10, 20, 30).
    FixedUVWGen uvw(Transform(Matrix(Vector(0.0f, -1.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)),
                              Vector(10.0f, 20.0f, 30.0f)));
    s.set("uvwgen", ParamItem::fromPlugin(&uvw));
    s.begin();
    s.takeCalls();
    MyBSDF* b = s.hit();
    const std::vector<DteCallRecord> calls = s.takeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].input.channel, 21);
    EXPECT_NEAR(calls[0].input.point[0], 0.254f, 1e-6f);
    EXPECT_NEAR(calls[0].input.point[1], 0.508f, 1e-6f);
    EXPECT_NEAR(calls[0].input.point[2], 0.762f, 1e-6f);
    // The ray (0, 0.6, -0.8) goes through (y, -x, z) to (0.6, 0, -0.8).
    EXPECT_NEAR(calls[0].input.view[0], 0.6f, 1e-6f) << "the ray direction in uvw space";
    EXPECT_NEAR(calls[0].input.view[1], 0.0f, 1e-6f);
    // The same size as without a uvw generator, since this basis only rotates.
    EXPECT_NEAR(calls[0].input.filterSize, 0.25f * 0.0254f, 1e-8f);
    // Channel 12 is (1, 0, 0) in uvw space: (0, 1, 0) in the world.
    expectVector(b->glossy.defaultAxis, Vector(0.0f, 1.0f, 0.0f), "anisotropy direction");
    s.release(b);
}

// An all-zero matrix has no inverse, so a bump answer could not be brought back to the world. The
// bump channel is not even asked for, and the hit still gets its layers.
TEST(SimbiontHit, SingularUVWBasisKeepsTheNormal) {
    DarkTreeScene s(materialWith("channel 21 0.6 0 0.8\n"));
    FixedUVWGen uvw(Transform(Matrix(0.0f), Vector()));
    s.set("uvwgen", ParamItem::fromPlugin(&uvw));
    s.begin();
    s.takeCalls();
    MyBSDF* b = s.hit();
    ASSERT_NE(b, nullptr);
    const std::vector<int> channels = DarkTreeScene::channels(s.takeCalls());
    EXPECT_EQ(channels.front(), 22) << "no bump channel";
    EXPECT_EQ(b->bump.bumpVector, Vector());
    expectVector(b->glossy.defaultAxis, Vector(0.0f, 0.0f, 1.0f), "anisotropy direction");
    // A NaN from dividing by the zero determinant would spread into these normals and fail here.
    EXPECT_TRUE(std::isfinite(b->glossy.normal.x) && std::isfinite(b->diffuse.baseNormal.z));
    s.release(b);
}

// Between frameEnd and the next frameBegin there is no engine instance to ask, so newBSDF answers
// null instead of a red material.
TEST(SimbiontHit, OutsideAFrameNoBSDFAndNoEngineCall) {
    DarkTreeScene s;
    s.begin();
    s.host.frameEnd();
    s.takeCalls();
    EXPECT_EQ(s.bsdfs->newBSDF(s.context(), 0), nullptr);
    EXPECT_TRUE(s.takeCalls().empty());
    s.bsdfs->deleteBSDF(s.context(), nullptr);
    // A wrapper around nothing, living on the stack. This call and the one with a null sampler
    // carry no expectation of their own: they pass by returning without a crash.
    BumpBRDFSampler empty;
    empty.setup(nullptr, Vector(), Vector(), 0);
    s.bsdfs->deleteBSDF(s.context(), &empty);
    s.host.renderEnd();
    s.begun = false;
}

// Each thread shades through its own context, while the material and the engine instance are
// shared. The diffuse colour depends on the thread's x position, so an answer that belongs to
// another thread shows up as a wrong colour.
TEST(SimbiontThreads, EightThreadsShadeOneMaterialOnOneEngine) {
    const int threads = 8;
    DarkTreeScene s(materialWith("channel 0 0.2 0.4 0.6 linear 1 0 0\n"), threads);
    s.begin();
    // Turned off after loading, as 8 threads with 400 hits each would otherwise add their
    // evaluations to the record.
    dteTestRecord(false);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread index is captured by value because the loop changes it while the workers run.
        // The scene and the counter are captured by reference and must outlive them.
        workers.emplace_back([&s, &wrong, t] {
            QuilContext& sc = s.context(t);
            for (int i = 0; i < 400; ++i) {
                sc.raySerial = 1 + i / 2;  // every serial twice: the second from the cache
                sc.shadePoint = TracePoint(double(t), 0.0, 0.0);
                BSDFSampler* bsdf = s.bsdfs->newBSDF(sc, 0);
                MyBSDF* b = bsdf ? s.layers(bsdf) : nullptr;
                // Channel 0 grows by x * 0.0254 in every component; times the amount 0.5.
                const float r = (0.2f + float(t) * 0.0254f) * 0.5f;
                // Thread 0 expects 0.1 and thread 7 expects (0.2 + 0.1778) * 0.5 = 0.1889.
                // Neighbouring threads differ by 0.0127, far above the tolerance of 1e-5.
                if (!b || std::fabs(b->diffuse.diffuse.r - r) > 1e-5f) ++wrong;
                if (bsdf) s.bsdfs->deleteBSDF(sc, bsdf);
            }
        });
    }
    // The joins have to come before the counter is read and before the scene is destroyed; leaving
    // a joinable thread to its destructor would end the process.
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
