// UVWGenMayaPlace2dTexture at one shading point: the placement steps one by one, where the
// base transform comes from, the per-thread cache, what follows from the transform (UVW,
// footprint box), the forwarded map-channel query, the interfaces, the material description
// text and the listing.
#include <cmath>
#include <vector>

#include "framework/texture/NoiseInterface.h"
#include "qutils/ShaderSource.h"
#include "textures/maya/placement/tests/PlacementScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace mayatest;

namespace {

// Evaluates placement generators at single shading points and compares the returned transforms,
// coordinates and text with values worked out by hand. A test creates its nodes in a
// PlacementScene and sets or connects their values, then evaluates them through gen() at a point
// made by at(). That call gives the shared surface a new UVW origin and steps the shading stamp,
// so a result cached for an earlier point is not reused. The surface is shared by all nodes of a
// test, so a matrix set on it holds for the later evaluations too.
constexpr float halfPi = 1.57079632679f;

// One parameter to set on a node. A case lists just the parameters it changes, so an empty list
// runs the plug-in's defaults.
struct Param {
    const char* name;
    ParamItem value;
};

// One row of the placement table. The table checks only the translation and the inside flag; the
// matrix part of the transform has a test of its own.
struct PlaceCase {
    const char* what;
    std::vector<Param> params;
    Vector base;    // origin of the base transform (u0, v0, w0)
    Vector origin;  // expected origin of the placed transform
    bool inside;
};

// Compares by component, so a failure names the axis. The default tolerance of 2e-6 covers a few
// float roundings near 1; the checks of the rotated matrix and of the noise pass 1e-5.
void expectVector(const Vector& got, const Vector& want, const char* what, float tolerance = 2e-6f) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " component " << k;
}

// With wrap and a coverage below 1, the fraction is taken before the division: u 1.25 gives 0.25 /
// 0.5 = 0.5, inside, while 1.75 gives 0.75 / 0.5 = 1.5, outside. Coverage 2 divides the whole
// value, 1.5 / 2 = 0.75. Mirroring flips u within its own tile, so 1.25 becomes 1 + (1 - 0.25) =
// 1.75, and tile 0 is left alone.
TEST(UVWGenMayaPlace2dTexture, PlacementSteps) {
    const ParamItem on = ParamItem::fromBool(true), off = ParamItem::fromBool(false);
    auto num = [](float v) { return ParamItem::fromFloat(v); };
    // Stagger looks at the repeated v: 0.75 * 2 = 1.5 lies in an odd row and moves u from 0.25 to
    // 0.75, but exactly 1.0 does not shift. Rotations turn about (0.5, 0.5), so (0.75, 0.5) goes
    // to (0.5, 0.75); the frame translation is subtracted after that, 0.5 - 0.1 = 0.4. offset_u is
    // added after the repeat, 0.2 * 3 + 0.1 = 0.7. A coverage close to zero gives the base back,
    // flagged outside.
    const std::vector<PlaceCase> cases = {
        {"defaults keep the base", {}, Vector(0.3f, 0.6f, 0.2f), Vector(0.3f, 0.6f, 0.2f), true},
        {"defaults outside the unit square", {}, Vector(2.25f, -0.75f, 0.0f), Vector(2.25f, -0.75f, 0.0f), true},
        {"coverage 0.5 without wrap", {{"coverage_u", num(0.5f)}, {"wrap_u", off}}, Vector(0.75f, 0.5f, 0.0f),
         Vector(1.5f, 0.5f, 0.0f), false},
        {"coverage 0.5 with wrap", {{"coverage_u", num(0.5f)}}, Vector(1.25f, 0.5f, 0.0f), Vector(0.5f, 0.5f, 0.0f), true},
        {"coverage 0.5 with wrap, beyond", {{"coverage_u", num(0.5f)}}, Vector(1.75f, 0.5f, 0.0f),
         Vector(1.5f, 0.5f, 0.0f), false},
        {"coverage 2 takes no fraction", {{"coverage_u", num(2.0f)}}, Vector(1.5f, 0.5f, 0.0f), Vector(0.75f, 0.5f, 0.0f),
         true},
        {"coverage 2 without wrap", {{"coverage_u", num(2.0f)}, {"wrap_u", off}}, Vector(2.5f, 0.5f, 0.0f),
         Vector(1.25f, 0.5f, 0.0f), false},
        {"coverage_v 0.5 with wrap", {{"coverage_v", num(0.5f)}}, Vector(0.5f, -0.875f, 0.0f), Vector(0.5f, 0.25f, 0.0f),
         true},
        {"stagger shifts odd rows", {{"stagger", on}, {"repeat_v", num(2.0f)}}, Vector(0.25f, 0.75f, 0.0f),
         Vector(0.75f, 1.5f, 0.0f), true},
        {"stagger leaves even rows", {{"stagger", on}, {"repeat_v", num(2.0f)}}, Vector(0.25f, 0.25f, 0.0f),
         Vector(0.25f, 0.5f, 0.0f), true},
        {"stagger at v3 = 1", {{"stagger", on}, {"repeat_v", num(2.0f)}}, Vector(0.25f, 0.5f, 0.0f),
         Vector(0.25f, 1.0f, 0.0f), true},
        {"stagger at v3 = 2", {{"stagger", on}, {"repeat_v", num(2.0f)}}, Vector(0.25f, 1.0f, 0.0f),
         Vector(0.25f, 2.0f, 0.0f), true},
        {"mirror_u", {{"mirror_u", on}}, Vector(1.25f, 0.5f, 0.0f), Vector(1.75f, 0.5f, 0.0f), true},
        {"mirror_u in an even tile", {{"mirror_u", on}}, Vector(0.25f, 0.5f, 0.0f), Vector(0.25f, 0.5f, 0.0f), true},
        {"mirror_v", {{"mirror_v", on}}, Vector(0.5f, -0.75f, 0.0f), Vector(0.5f, -0.25f, 0.0f), true},
        {"repeat and offset", {{"repeat_u", num(3.0f)}, {"offset_u", num(0.1f)}, {"offset_v", num(-0.2f)}},
         Vector(0.2f, 0.5f, 0.0f), Vector(0.7f, 0.3f, 0.0f), true},
        {"frame rotation and translation", {{"rotate_frame", num(halfPi)}, {"translate_frame_u", num(0.1f)}},
         Vector(0.75f, 0.5f, 0.0f), Vector(0.4f, 0.75f, 0.0f), true},
        {"UV rotation", {{"rotate_uv", num(halfPi)}}, Vector(0.75f, 0.5f, 0.0f), Vector(0.5f, 0.75f, 0.0f), true},
        {"coverage_v below 1e-7", {{"coverage_v", num(5e-8f)}, {"repeat_u", num(3.0f)}}, Vector(0.3f, 0.6f, 0.2f),
         Vector(0.3f, 0.6f, 0.2f), false},
        {"coverage_u of -1e-8", {{"coverage_u", num(-1e-8f)}}, Vector(0.3f, 0.6f, 0.2f), Vector(0.3f, 0.6f, 0.2f), false},
        // A placement value that is not finite places nothing either.
        {"coverage_u not a number", {{"coverage_u", num(NAN)}}, Vector(0.3f, 0.6f, 0.2f), Vector(0.3f, 0.6f, 0.2f),
         false},
        {"infinite coverage_v", {{"coverage_v", num(INFINITY)}}, Vector(0.3f, 0.6f, 0.2f), Vector(0.3f, 0.6f, 0.2f),
         false},
        {"rotate_uv not a number", {{"rotate_uv", num(NAN)}}, Vector(0.3f, 0.6f, 0.2f), Vector(0.3f, 0.6f, 0.2f), false},
    };
    PlacementScene scene;
    // gens[i] belongs to cases[i], and the evaluation loop relies on both lists having the same
    // order. All nodes are set up before the first one is evaluated.
    std::vector<Plugin*> gens;
    for (const PlaceCase& c : cases) {
        gens.push_back(scene.node("UVWGenMayaPlace2dTexture"));
        for (const Param& p : c.params) scene.set(gens.back(), p.name, p.value);
    }
    // The same for a value a texture gives at the shading point.
    Plugin* textured = scene.node("UVWGenMayaPlace2dTexture");
    // The NaN comes from a connected texture here, so it is known only once the shading point is
    // evaluated, not when the parameters are set.
    scene.connect(textured, "coverage_v_tex", scene.number(NAN));
    for (size_t i = 0; i < cases.size(); ++i) {
        const PlaceCase& c = cases[i];
        // Starts as the opposite of the expected flag, so a call that fails to write it cannot
        // pass.
        bool inside = !c.inside;
        const Transform t = scene.gen(gens[i])->getUVWTransform(scene.at(c.base.x, c.base.y, c.base.z), &inside);
        expectVector(t.offs, c.origin, c.what);
        EXPECT_EQ(inside, c.inside) << c.what;
    }
    // Preset to true because false is expected, for the same reason as in the loop.
    bool inside = true;
    expectVector(scene.gen(textured)->getUVWTransform(scene.at(0.3f, 0.6f, 0.2f), &inside).offs, Vector(0.3f, 0.6f, 0.2f),
                 "coverage_v_tex not a number");
    EXPECT_FALSE(inside);
}

// The matrix: the base's columns carried by R(rotate_uv) * S * R(rotate_frame), S scaling u by
// repeat_u / coverage_u and v by repeat_v / coverage_v; the base unchanged when flagged outside.
TEST(UVWGenMayaPlace2dTexture, MatrixCarriesTheBaseColumns) {
    PlacementScene scene;
    // at() replaces only the origin, so this matrix stays for every evaluation below. Its columns
    // are neither of unit length nor perpendicular, so a transform applied on the wrong side would
    // change the expected numbers.
    scene.surface.transform.m = Matrix(Vector(1.0f, 2.0f, 0.5f), Vector(-1.0f, 0.5f, 3.0f), Vector(0.0f, 1.0f, 2.0f));
    Plugin* plain = scene.node("UVWGenMayaPlace2dTexture");
    Plugin* scaled = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(scaled, "repeat_u", ParamItem::fromFloat(3.0f));
    scene.set(scaled, "coverage_v", ParamItem::fromFloat(2.0f));
    Plugin* rotated = scene.node("UVWGenMayaPlace2dTexture");
    // The scale sits between two quarter turns, which makes the order visible: the factor 2 ends
    // up on y. With both turns on the same side of the scale it would end up on x.
    scene.set(rotated, "rotate_frame", ParamItem::fromFloat(halfPi));
    scene.set(rotated, "repeat_u", ParamItem::fromFloat(2.0f));
    scene.set(rotated, "rotate_uv", ParamItem::fromFloat(halfPi));
    Plugin* outside = scene.node("UVWGenMayaPlace2dTexture");
    // Coverage 0 cannot be divided by, so nothing is placed. The repeat of 2 set next to it would
    // double the x of each column if it were applied all the same.
    scene.set(outside, "coverage_u", ParamItem::fromFloat(0.0f));
    scene.set(outside, "repeat_u", ParamItem::fromFloat(2.0f));

    const Matrix base = scene.surface.transform.m;
    bool inside = false;
    // With default values the matrix must come back unchanged, hence the comparison without a
    // tolerance.
    const Transform p = scene.gen(plain)->getUVWTransform(scene.at(0.5f, 0.5f), &inside);
    EXPECT_EQ(p.m, base);

    const Transform s = scene.gen(scaled)->getUVWTransform(scene.at(0.5f, 0.5f), &inside);
    // f[col] is a column, and the scale acts on its components: column 0, (1, 2, 0.5), becomes (3,
    // 1, 0.5), from repeat_u 3 and 1 / coverage_v = 0.5.
    for (int col = 0; col < 3; ++col)
        expectVector(s.m.f[col], Vector(3.0f * base.f[col].x, 0.5f * base.f[col].y, base.f[col].z), "scaled");

    // R(90) * diag(2, 1, 1) * R(90) takes (x, y) to (-2y... ): (x, y) -> R(90) (-y, x) scaled
    // (-2y, x) -> rotated (-x, -2y).
    const Transform r = scene.gen(rotated)->getUVWTransform(scene.at(0.5f, 0.5f), &inside);
    // Column 0, (1, 2, 0.5), becomes (-1, -4, 0.5). The wider tolerance is needed because halfPi
    // is a rounded float, so its cosine is not exactly 0 and each turn leaks a little of one axis
    // into the other.
    for (int col = 0; col < 3; ++col)
        expectVector(r.m.f[col], Vector(-base.f[col].x, -2.0f * base.f[col].y, base.f[col].z), "rotated", 1e-5f);

    const Transform o = scene.gen(outside)->getUVWTransform(scene.at(0.5f, 0.5f), &inside);
    EXPECT_FALSE(inside);
    EXPECT_EQ(o.m, base);
}

// An integer texture of the test's own: 5 everywhere.
class IntTexture : public PluginBase, public TextureIntInterface {
public:
    // Answers for the integer texture interface alone and gives null for other ids, so a caller
    // asking for a generator or a colour texture here finds none.
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::TextureInt ? static_cast<TextureIntInterface*>(this) : nullptr;
    }
    PluginBase* getPlugin() override { return this; }
    int getTexInt(QuilContext&) override { return 5; }
};

// The base transform: another generator's (a colour texture on "uvwgen" counts as none), else
// the surface's channel (uvw_channel_tex over uvw_channel), else the identity; a generator's
// outside flag passes through unplaced.
TEST(UVWGenMayaPlace2dTexture, BaseTransformSources) {
    PlacementScene scene;
    Plugin* fromGen = scene.node("UVWGenMayaPlace2dTexture");
    scene.connect(fromGen, "uvwgen", scene.uvwGen(true));
    // The offset marks a placed result: u grows by 0.5 only when the placement steps have run on
    // the generator's transform.
    scene.set(fromGen, "offset_u", ParamItem::fromFloat(0.5f));
    Plugin* fromInvalidGen = scene.node("UVWGenMayaPlace2dTexture");
    scene.connect(fromInvalidGen, "uvwgen", scene.uvwGen(false));
    scene.set(fromInvalidGen, "offset_u", ParamItem::fromFloat(0.5f));
    Plugin* colorAsGen = scene.node("UVWGenMayaPlace2dTexture");
    scene.connect(colorAsGen, "uvwgen", scene.color(grey(0.9f)));
    // A channel other than the default 1, so that the number the surface records shows that this
    // parameter was read.
    scene.set(colorAsGen, "uvw_channel", ParamItem::fromInt(3));
    Plugin* channelTex = scene.node("UVWGenMayaPlace2dTexture");
    // The parameter refers to this local object by pointer, so it has to stay alive for every
    // evaluation of channelTex.
    IntTexture five;
    scene.set(channelTex, "uvw_channel_tex", ParamItem::fromPlugin(&five));

    bool inside = false;
    QuilContext& rc = scene.at(0.1f, 0.2f);
    // The fixture generator takes its coordinates from the shading point, the surface from at().
    // Different numbers in the two tell the sources apart: 0.25 + 0.5 = 0.75 comes from the
    // generator, while the surface would give 0.1 + 0.5 = 0.6.
    rc.shadePointF = Vector(0.25f, 0.125f, 0.0f);
    Transform t = scene.gen(fromGen)->getUVWTransform(rc, &inside);
    expectVector(t.offs, Vector(0.75f, 0.125f, 0.0f), "from the generator");
    EXPECT_TRUE(inside);

    // The base arrives already flagged outside, so offset_u is not added and u stays 0.25.
    t = scene.gen(fromInvalidGen)->getUVWTransform(rc, &inside);
    expectVector(t.offs, Vector(0.25f, 0.125f, 0.0f), "invalid generator, unplaced");
    EXPECT_FALSE(inside);

    t = scene.gen(colorAsGen)->getUVWTransform(scene.at(0.1f, 0.2f), &inside);
    expectVector(t.offs, Vector(0.1f, 0.2f, 0.0f), "colour texture counts as none");
    EXPECT_EQ(scene.surface.lastChannel, 3);

    scene.gen(channelTex)->getUVWTransform(scene.at(0.1f, 0.2f), &inside);
    // uvw_channel was left at its default of 1, so a recorded 5 can only come from the integer
    // texture.
    EXPECT_EQ(scene.surface.lastChannel, 5);

    QuilContext& bare = scene.at(0.1f, 0.2f);
    // Has to follow at(), which points shadeData at the surface again on each call. Without a
    // surface there is no channel to ask, and the default placement keeps the identity, inside.
    bare.shadeData = nullptr;
    t = scene.gen(channelTex)->getUVWTransform(bare, &inside);
    EXPECT_EQ(t, Transform(1));
    EXPECT_TRUE(inside);
}

// Connected "_tex" values stand in for the plain ones; unset ones do not (their defaults would
// otherwise override every plain value).
TEST(UVWGenMayaPlace2dTexture, ConnectedValuesOverridePlainOnes) {
    PlacementScene scene;
    Plugin* gen = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(gen, "coverage_u", ParamItem::fromFloat(0.5f));
    // This 3 must lose to the connected 2: v 0.25 * 2 gives 0.5, where 3 would give 0.75.
    scene.set(gen, "repeat_v", ParamItem::fromFloat(3.0f));
    scene.connect(gen, "repeat_v_tex", scene.number(2.0f));
    scene.set(gen, "offset_u_tex", ParamItem::fromFloat(0.25f));  // a plain value: a constant texture
    bool inside = false;
    const Transform t = scene.gen(gen)->getUVWTransform(scene.at(0.25f, 0.25f), &inside);
    // u runs 0.25 / 0.5 = 0.5 and then + 0.25 = 0.75, so the plain coverage_u still counts
    // although its "_tex" partner is unset.
    expectVector(t.offs, Vector(0.75f, 0.5f, 0.0f), "textures");
    EXPECT_NEAR(t.m.f[1].y, 2.0f, 1e-6f);
    // No repeat_u is set, so this factor is 1 / coverage_u = 1 / 0.5 = 2.
    EXPECT_NEAR(t.m.f[0].x, 2.0f, 1e-6f);
}

TEST(UVWGenMayaPlace2dTexture, UVWNoiseOfSixLevels) {
    PlacementScene scene;
    Plugin* gen = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(gen, "noise_u", ParamItem::fromFloat(0.2f));
    scene.set(gen, "noise_v", ParamItem::fromFloat(0.1f));
    Plugin* tiny = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(tiny, "noise_u", ParamItem::fromFloat(1e-9f));

    // The fractal sum of the shared noise: 6 levels, frequency x1.5, amplitude x0.606.
    const QUtils::PerlinNoise tables;
    const NoiseParams block;
    // Works in double and divides by the sum of the amplitudes, 1 + 0.606 + 0.367 + ... or about
    // 2.41 for six levels, so the result is a weighted mean of the levels. The last level samples
    // at 1.5^5, about 7.6 times the first frequency.
    auto fractal = [&](double x, double y, double z) {
        double a = 1.0, s = 1.0, sum = 0.0, weight = 0.0;
        for (int level = 0; level < 6; ++level) {
            sum += tables.noise(block, x * s, y * s, z * s) * a;
            weight += a;
            s *= 1.5;
            // The float constant widened to double is not the same number as the double 0.606, so
            // the cast keeps the float's rounding in each amplitude.
            a *= double(0.606f);
        }
        return sum / weight;
    };
    const float u0 = 0.3f, v0 = 0.55f;
    // Both axes sample the same x and y, scaled by 17; only z differs, 0 for u and 1 for v, which
    // gives them separate noise values.
    const float nu = float(fractal(17.0 * u0, 17.0 * v0, 0.0));
    const float nv = float(fractal(17.0 * u0, 17.0 * v0, 1.0));
    // Perlin noise is 0 at whole-number lattice points. A zero here would let the u check below
    // pass with no noise applied; 17 * 0.3 = 5.1 is off the lattice.
    ASSERT_NE(nu, 0.0f);
    bool inside = false;
    const Transform t = scene.gen(gen)->getUVWTransform(scene.at(u0, v0), &inside);
    expectVector(t.offs, Vector(u0 + 0.2f * 3.0f * nu, v0 + 0.1f * 3.0f * nv, 0.0f), "noise", 1e-5f);

    const Transform none = scene.gen(tiny)->getUVWTransform(scene.at(u0, v0), &inside);
    expectVector(none.offs, Vector(u0, v0, 0.0f), "noise at most 1e-8");
}

TEST(UVWGenMayaPlace2dTexture, CachedPerThreadAndStamp) {
    PlacementScene scene;
    scene.host.getRenderer().setThreadCount(2);
    Plugin* gen = scene.node("UVWGenMayaPlace2dTexture");
    bool inside = false;
    QuilContext& rc = scene.at(0.25f, 0.5f);
    const Transform first = scene.gen(gen)->getUVWTransform(rc, &inside);
    // Written straight to the surface instead of through at(), so the stamp stays the same. A
    // fresh evaluation would now give u 0.75, and the old 0.25 can only come from the cache.
    scene.surface.transform.offs = Vector(0.75f, 0.5f, 0.0f);
    EXPECT_EQ(scene.gen(gen)->getUVWTransform(rc, &inside), first);  // same point: the cache
    rc.rayFlags = QuilContext::RAY_NO_CACHE;
    EXPECT_NEAR(scene.gen(gen)->getUVWTransform(rc, &inside).offs.x, 0.75f, 1e-6f);
    // With the flag cleared the first result is back, so the evaluation without cache did not
    // overwrite the stored one.
    rc.rayFlags = 0;
    EXPECT_EQ(scene.gen(gen)->getUVWTransform(rc, &inside), first);
    // The entry filled at shading index 0 must not serve index 3, although the stamp is the same.
    rc.shadeIndex = 3;
    EXPECT_NEAR(scene.gen(gen)->getUVWTransform(rc, &inside).offs.x, 0.75f, 1e-6f);
    // Back to the index that holds the stored result, so the stamp is the only thing that differs
    // in the last check.
    rc.shadeIndex = 0;
    ++rc.shadeStamp;
    EXPECT_NEAR(scene.gen(gen)->getUVWTransform(rc, &inside).offs.x, 0.75f, 1e-6f);
}

TEST(UVWGenMayaPlace2dTexture, UVWAndFootprintFollowTheTransform) {
    PlacementScene scene;
    scene.surface.transform.m = Matrix(Vector(2.0f, 0.0f, 0.0f), Vector(0.0f, -1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
    Plugin* gen = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(gen, "repeat_u", ParamItem::fromFloat(2.0f));
    scene.set(gen, "coverage_u", ParamItem::fromFloat(0.5f));
    // Without wrap u is 0.75 / 0.5 = 1.5, outside, and still goes through the repeat to 3. A point
    // beyond the coverage is thus placed, unlike one whose coverage is zero or not finite.
    scene.set(gen, "wrap_u", ParamItem::fromBool(false));
    QuilContext& rc = scene.at(0.75f, 0.25f, 0.5f);
    // The coordinates use the offset from the reference point, (0.5, 0.25, 2), carried by the
    // placed matrix to (4, -0.25, 2) and added to the placed origin. That gives (7, 0, 2.5).
    rc.shadePoint = TracePoint(10.5, 20.25, 3.0);
    rc.uvwRefPoint = TracePoint(10.0, 20.0, 1.0);
    // The box is the extent of 0, e1 and e2 on each axis, e1 and e2 being these two vectors
    // carried by the placed matrix. In x it runs from -0.4 to 0.8, so 1.2; in y from -0.2 to 0, so
    // 0.2, where adding the two lengths would give 0.3.
    rc.dPdx = Vector(0.1f, 0.2f, 0.0f);
    rc.dPdy = Vector(-0.05f, 0.1f, 0.3f);
    bool inside = true;
    // T.m = diag(4, 1, 1) * base = columns (8, 0, 0), (0, -1, 0), (0, 0, 1); origin (3, 0.25, 0.5)
    // (u2 = 1.5, outside without wrap).
    expectVector(scene.gen(gen)->getUVW(rc, &inside), Vector(3.0f + 4.0f, 0.25f - 0.25f, 0.5f + 2.0f), "uvw");
    EXPECT_FALSE(inside);
    // e1 = (0.8, -0.2, 0), e2 = (-0.4, -0.1, 0.3).
    expectVector(scene.gen(gen)->getUVWDerivBox(rc, &inside), Vector(1.2f, 0.2f, 0.3f), "box");
}

class RecordingQuery : public MapChannelQuery {
public:
    InterfaceID getInterfaceID() const override { return 0x7F00E0AA; }
    PluginBase* getPlugin() override { return nullptr; }
    // Keeps what it was handed and returns a fixed 42, so the test can tell that arguments and
    // result both pass through unchanged.
    int queryChannel(QuilContext& rc, int channel, int kind, void* data) override {
        context = &rc;
        args = {channel, kind};
        this->data = data;
        return 42;
    }
    QuilContext* context = nullptr;
    std::vector<int> args;
    void* data = nullptr;
};

TEST(UVWGenMayaPlace2dTexture, InterfacesAndMapChannelQuery) {
    PlacementScene scene;
    Plugin* gen = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(gen, "uvw_channel", ParamItem::fromInt(4));
    UVWGenInterface* uvw = scene.gen(gen);
    ASSERT_NE(uvw, nullptr);
    EXPECT_STREQ(uvw->getInterfaceName(), "EXT_UVWGEN");
    EXPECT_EQ(uvw->getPlugin(), gen);
    EXPECT_EQ(colorTextureOf(gen), nullptr);
    PluginInterface* rt = gen->getInterface(TextureInterfaceIDs::RTTex);
    ASSERT_NE(rt, nullptr);
    EXPECT_STREQ(rt->getInterfaceName(), "EXT_RTTEX");
    EXPECT_EQ(rt->getPlugin(), gen);
    EXPECT_NE(gen->getInterface(InterfaceIDs::QuilPlugin), nullptr);

    RecordingQuery query;
    QuilContext rc;
    int payload = 9;
    // The generator supplies the channel, 4 from uvw_channel, and hands on the kind, the context
    // and the data pointer. The next checks compare addresses, so a copied context or payload
    // would fail.
    EXPECT_EQ(uvw->queryMapChannel(rc, &query, 8, &payload), 42);
    EXPECT_EQ(query.context, &rc);
    EXPECT_EQ(query.args, (std::vector<int>{4, 8}));
    EXPECT_EQ(query.data, &payload);
    // A null query is allowed and yields 0.
    EXPECT_EQ(uvw->queryMapChannel(rc, nullptr, 8, &payload), 0);
}

TEST(UVWGenMayaPlace2dTexture, MaterialDescriptorSource) {
    PlacementScene scene;
    Plugin* gen = scene.node("UVWGenMayaPlace2dTexture");
    scene.set(gen, "wrap_v", ParamItem::fromBool(false));
    scene.set(gen, "uvw_channel", ParamItem::fromInt(2));
    // Coverage is set to show that it leaves no trace: the expected text has the wrap flags and
    // the channel, and its crop line stays at zeros.
    scene.set(gen, "coverage_u", ParamItem::fromFloat(0.5f));
    // Called for the rc() step inside gen(), not for the interface it returns.
    scene.gen(gen);
    auto* rt = static_cast<RTTexInterface*>(gen->getInterface(TextureInterfaceIDs::RTTex));
    ShaderSource source;
    OCLData data;
    // Google Test allows one stdout capture at a time, so each capture is ended by
    // GetCapturedStdout() before the next begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(rt->getSource("uvw", "res", "MaterialDescriptor", source, data), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(source.text(), "wrap 1,0,0\ncrop 0,0,0\nmap_channel 2\n");

    // The target name is matched with its case: "materialdescriptor" is refused just like "OCL". A
    // refusal returns 0 but still writes a placeholder line into the source as well as a message
    // to stdout.
    for (const char* target : {"OCL", "materialdescriptor"}) {
        ShaderSource other;
        testing::internal::CaptureStdout();
        EXPECT_EQ(rt->getSource("uvw", "res", target, other, data), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "UVWGenMayaPlace2dTexture: NO SOURCE IS GENERATED FOR MULTI-KERNEL MODE!\n");
        EXPECT_EQ(other.text(), "//TODO: ADD SOURCE GENERATION FOR MULTI KERNEL MODE!\n");
    }
}

TEST(UVWGenMayaPlace2dTexture, Listing) {
    std::string rows =
        "  uvw_channel: integer = 1\n"
        "  uvw_channel_tex: integer texture, Used when more than one mesh has UV linking specified for this 2d "
        "placement. If present will override uvw_channel.\n"
        "  uvwgen: plugin, Optional UVWGen from which the initial uvw coordinates will be taken, instead of the "
        "surface point\n";
    const char* values[][2] = {{"coverage_u", "1"}, {"coverage_v", "1"}, {"translate_frame_u", "0"},
                               {"translate_frame_v", "0"}, {"rotate_frame", "0"}};
    // Each float is followed directly by its "_tex" partner with the same default text, so one
    // table entry makes two rows.
    for (auto& v : values) rows += std::string("  ") + v[0] + ": float = " + v[1] + "\n  " + v[0] + "_tex: float texture = " + v[1] + "\n";
    rows += "  mirror_u: bool = false\n  mirror_v: bool = false\n  wrap_u: bool = true\n  wrap_v: bool = true\n"
            "  stagger: bool = false\n";
    const char* more[][2] = {{"repeat_u", "1"}, {"repeat_v", "1"}, {"offset_u", "0"}, {"offset_v", "0"},
                             {"rotate_uv", "0"}, {"noise_u", "0"}, {"noise_v", "0"}};
    for (auto& v : more) rows += std::string("  ") + v[0] + ": float = " + v[1] + "\n  " + v[0] + "_tex: float texture = " + v[1] + "\n";
    rows += "  nsamples: integer = 1, The number of parameter samples to take for motion blur. 0 means the global "
            "value. 1 means motion blur should be disabled for this plugin.\n";
    // One exact string comparison: the order of the rows, the default texts and the descriptions
    // all count, so a parameter that is moved or reworded must be changed here too.
    EXPECT_EQ(descdumpListing("UVWGenMayaPlace2dTexture"), "Parameters for plugin 'UVWGenMayaPlace2dTexture'\n" + rows);
}

}  // namespace
