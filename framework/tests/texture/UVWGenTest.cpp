/*
 * Exercises the generator base through a fixture whose raw coordinates, basis and validity each
 * test chooses. A test sets or connects parameters first and then calls begin(), which caches
 * their values for the frame; queries follow through the generator's interface. Every new context
 * carries a fresh stamp, so it stands for a new shading point, while repeated queries with one
 * context share a result. The fixture's probe counts the raw evaluations, which makes that sharing
 * visible.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/tests/texture/TextureTestScene.h"
#include "framework/texture/UVWGenBase.h"

using namespace QUtils;

namespace {

// The fixture generator's raw UVW is the context's single-precision point; with the hit point
// at the mapping reference point, getUVW answers the processed raw UVW.
Vector uvwAt(TextureTestScene& scene, Plugin* gen, const Vector& raw, bool& valid, double time = 0.0) {
    // A new context per call means a new stamp, so a result stored for an earlier call cannot
    // answer this one.
    QuilContext rc = scene.context();
    rc.shadePointF = raw;
    rc.motionTime = time;
    return uvwGenOf(gen)->getUVW(rc, &valid);
}

// One setting of the v axis with the raw coordinate put in and the answer expected. The expected
// value is compared for invalid points too.
struct WrapCase {
    const char* name;
    int wrapMode, wrap, crop;
    float coverage, raw;
    bool valid;
    float expected;
};

TEST(UVWGen, WrapCropAndCoverage) {
    // Coverage divides the coordinate: 0.25 / 0.5 = 0.5 is inside the tile, 0.75 / 0.5 = 1.5 is
    // outside and invalid. At the half boundary the division works from -0.5: (-0.3 + 0.5) / 0.5 -
    // 0.5 = -0.1. Crop judges the point before wrapping, so 1.5 is invalid although it wraps to
    // 0.5. The integer mirror rises and falls within one tile, which is why 0.25 and 0.75 both
    // give 0.5.
    const WrapCase cases[] = {
        {"integer boundary wrap", 1, 1, 0, 1, 2.25f, true, 0.25f},
        {"integer boundary wrap, negative", 1, 1, 0, 1, -0.25f, true, 0.75f},
        {"integer boundary mirror, rising", 1, 2, 0, 1, 0.25f, true, 0.5f},
        {"integer boundary mirror, falling", 1, 2, 0, 1, 0.75f, true, 0.5f},
        {"integer boundary, no wrap", 1, 0, 0, 1, 2.25f, true, 2.25f},
        {"any non-zero mode acts as 1", 5, 1, 0, 1, 2.25f, true, 0.25f},
        {"half boundary wrap", 0, 1, 0, 1, 0.75f, true, -0.25f},
        {"half boundary mirror after the final transform", 0, 2, 0, 1, -0.25f, true, 0.25f},
        {"half boundary, no wrap", 0, 0, 0, 1, 0.75f, true, 0.75f},
        {"coverage inside", 1, 0, 0, 0.5f, 0.25f, true, 0.5f},
        {"coverage outside, crop off", 1, 0, 0, 0.5f, 0.75f, false, 1.5f},
        {"half boundary coverage", 0, 0, 0, 0.5f, -0.3f, true, -0.1f},
        {"half boundary coverage outside", 0, 0, 0, 0.5f, 0.1f, false, 0.7f},
        {"crop, integer boundary", 1, 1, 1, 1, 1.5f, false, 0.5f},
        {"crop, no wrap", 1, 0, 1, 1, 1.5f, false, 1.5f},
        {"crop, inside", 1, 0, 1, 1, 0.5f, true, 0.5f},
        {"crop, half boundary", 0, 0, 1, 1, 0.6f, false, 0.6f},
        {"coverage 0 is invalid, at 0", 1, 1, 0, 0, 0.25f, false, 0},
        {"coverage 0 at the half boundary is invalid, at 0", 0, 1, 0, 0, 0.25f, false, 0},
        {"coverage 0 at 0 is invalid, at 0", 1, 1, 0, 0, 0.0f, false, 0},
    };
    for (const WrapCase& c : cases) {
        // Each case gets its own scene, and its parameters are set before begin(), so no value or
        // render state carries over from the case before.
        TextureTestScene scene;
        Plugin* gen = scene.create("UVWGenFixture");
        scene.setInt(gen, "wrap_mode", c.wrapMode);
        scene.setInt(gen, "wrap_v", c.wrap);
        scene.setInt(gen, "crop_v", c.crop);
        // Coverage stays 1 in u and w, and those raw coordinates are 0, so only the v settings
        // decide the outcome.
        scene.set(gen, "coverage", ParamItem::fromVector(Vector(1.0f, c.coverage, 1.0f)));
        scene.begin();
        bool valid = false;
        const Vector uvw = uvwAt(scene, gen, Vector(0.0f, c.raw, 0.0f), valid);
        EXPECT_EQ(valid, c.valid) << c.name;
        // Invalid points keep their processed value; coverage 0 leaves none and gives 0.
        EXPECT_FLOAT_EQ(uvw.y, c.expected) << c.name;
    }
}

TEST(UVWGen, FinalTransformAndDerivativeScale) {
    TextureTestScene scene;
    Plugin* gen = scene.create("UVWGenFixture");
    scene.setInt(gen, "wrap_mode", 1);
    scene.setInt(gen, "wrap_u", 1);
    scene.set(gen, "tex_transform", ParamItem::fromTransform(Transform(Matrix(2.0f), Vector(0.0f, 1.0f, 0.0f))));
    scene.setFloat(gen, "duvw_scale", 2.0f);
    scene.begin();
    QuilContext rc = scene.context();
    // Only u is wrapped: 2.25 becomes 0.25 and then 0.25 * 2 = 0.5. In v, 0.5 passes unwrapped and
    // gives 0.5 * 2 + 1 = 2.
    rc.shadePointF = Vector(2.25f, 0.5f, 0.0f);
    bool valid = false;
    const Transform t = uvwGenOf(gen)->getUVWTransform(rc, &valid);
    EXPECT_TRUE(valid);
    // Wrapped to 0.25 first, then scaled by the final transform; the basis is scaled by the
    // final transform and by "duvw_scale", the coordinates only by the former.
    EXPECT_EQ(t.offs, Vector(0.5f, 2.0f, 0.0f));
    // The fixture's identity basis times 2 from the final transform times 2 from "duvw_scale"
    // gives 4.
    EXPECT_EQ(t.m, Matrix(4.0f));
}

TEST(UVWGen, PointOffsetAndFootprint) {
    TextureTestScene scene;
    Plugin* gen = scene.create("UVWGenFixture");
    scene.set(gen, "base_basis", ParamItem::fromMatrix(Matrix(Vector(2, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1))));
    scene.begin();
    QuilContext rc = scene.context();
    rc.shadePointF = Vector(0.25f, 0.5f, 0.0f);
    rc.shadePoint = TracePoint(1001.5, 2.0, 0.0);
    rc.uvwRefPoint = TracePoint(1001.0, 1.0, 0.0);
    rc.dPdx = Vector(0.1f, -0.3f, 0.0f);
    rc.dPdy = Vector(-0.2f, 0.1f, 0.0f);
    bool valid = false;
    // The hit point lies (0.5, 1, 0) from the reference point. The basis doubles x, which gives
    // (1, 1, 0), and adding the raw (0.25, 0.5, 0) gives (1.25, 1.5, 0).
    EXPECT_EQ(uvwGenOf(gen)->getUVW(rc, &valid), Vector(1.25f, 1.5f, 0.0f));
    const Vector box = uvwGenOf(gen)->getUVWDerivBox(rc, &valid);
    // a and b are the x parts of dPdx and dPdy after the basis: 0.1 * 2 and -0.2 * 2. Their signs
    // differ, and the box spans both: 0.2 + 0.4 = 0.6.
    EXPECT_FLOAT_EQ(box.x, 0.6f);  // a = 0.2, b = -0.4
    EXPECT_FLOAT_EQ(box.y, 0.4f);  // a = -0.3, b = 0.1
    EXPECT_EQ(box.z, 0.0f);
    // Both queries used the same context, so the second one reuses the raw result of the first.
    EXPECT_EQ(probeOf(gen)->rawEvaluations(), 1);
}

struct MotionCase {
    double time;
    float expected;
};

// Three samples over the blur interval [0, 1] at times 0, 0.5 and 1, picked by floor(3 t)
// and clamped; the object transform has the frame's origin subtracted.
TEST(UVWGen, MotionSamplesOfTheUVWTransform) {
    TextureTestScene scene;
    Plugin* gen = scene.create("UVWGenFixture");
    scene.setInt(gen, "nsamples", 3);
    // The keys put the x offset at 10, 11 and 12 for the three sample times; less the origin
    // offset of 10 the samples hold 0, 1 and 2.
    scene.host.setParamKeys(gen, "uvw_transform",
                            {{0.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(10.0f, 0, 0)))},
                             {1.0, ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(12.0f, 0, 0)))}});
    StandInRenderer& renderer = scene.renderer();
    renderer.sequence.motionBlurOn = 1;
    renderer.frame.blurStart = 0.0;
    renderer.frame.blurEnd = 1.0;
    renderer.frame.originOffset = TracePoint(10.0, 0.0, 0.0);
    scene.begin();
    // The sample count is read from the implementation class, reached by two unchecked downcasts;
    // they hold because the fixture derives from UVWGenBase.
    auto* base = static_cast<UVWGenBase*>(static_cast<QuilUVWGen*>(uvwGenOf(gen)));
    EXPECT_EQ(base->getTransformSampleCount(), 3);

    // Time 0.3 gives floor(0.9) = 0 and 0.5 gives floor(1.5) = 1. Time 1.0 gives 3, clamped to 2,
    // as is 7.0. Negative times and NaN take the first sample.
    const MotionCase cases[] = {{0.0, 0.0f}, {0.3, 0.0f}, {0.5, 1.0f}, {0.999, 2.0f}, {1.0, 2.0f}, {7.0, 2.0f},
                                {-0.5, 0.0f}, {std::nan(""), 0.0f}};
    for (const MotionCase& c : cases) {
        bool valid = false;
        EXPECT_FLOAT_EQ(uvwAt(scene, gen, Vector(), valid, c.time).x, c.expected) << c.time;
    }

    // Without motion blur one sample, at the frame's time.
    scene.end();
    renderer.sequence.motionBlurOn = 0;
    // The host is called directly because begin() starts its frame at time 0, and this part needs
    // time 1. The scene does not know of this render, so the test also ends it itself.
    scene.host.renderBegin();
    scene.host.frameBegin(1.0);
    bool valid = false;
    // The offset at frame time 1 is 12 - 10 = 2, whatever motion time the context asks for.
    EXPECT_FLOAT_EQ(uvwAt(scene, gen, Vector(), valid, 0.0).x, 2.0f);
    EXPECT_EQ(base->getTransformSampleCount(), 1);
    scene.host.frameEnd();
    scene.host.renderEnd();
}

// A transform texture replaces the animated UVW transform; the per-sample array is not made.
TEST(UVWGen, TexturedUVWTransform) {
    TextureTestScene scene;
    Plugin* gen = scene.create("UVWGenFixture");
    Plugin* xform = scene.create("TexFixtureTransform");
    scene.set(xform, "transform", ParamItem::fromTransform(Transform(Matrix(2.0f), Vector(0.0f, 0.0f, 1.0f))));
    // An offset of 5 would show in the result if the animated transform were still applied. The
    // texture alone gives 0.25 * 2, 0.5 * 2 and 0 + 1.
    scene.set(gen, "uvw_transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(5.0f, 5.0f, 5.0f))));
    scene.setInt(gen, "nsamples", 3);
    scene.connect(gen, "uvw_transform_tex", xform);
    scene.renderer().sequence.motionBlurOn = 1;
    scene.begin();
    bool valid = false;
    EXPECT_EQ(uvwAt(scene, gen, Vector(0.25f, 0.5f, 0.0f), valid, 0.9), Vector(0.5f, 1.0f, 1.0f));
    auto* base = static_cast<UVWGenBase*>(static_cast<QuilUVWGen*>(uvwGenOf(gen)));
    EXPECT_EQ(base->getTransformSampleCount(), 1);
}

TEST(UVWGen, ResultCachePerShadingPoint) {
    TextureTestScene scene;
    Plugin* gen = scene.create("UVWGenFixture");
    UVWGenInterface* uvw = uvwGenOf(gen);
    bool valid = true;
    // Before render begin the generator has no source: invalid, nothing cached.
    QuilContext early = scene.context();
    uvw->getUVW(early, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(probeOf(gen)->rawEvaluations(), 0);

    scene.setInt(gen, "base_valid", 0);
    scene.begin();
    // An invalid result is cached as invalid; the no-cache flag does not apply here.
    QuilContext rc = scene.context();
    rc.rayFlags = QuilContext::RAY_NO_CACHE;
    uvw->getUVW(rc, &valid);
    EXPECT_FALSE(valid);
    // Set back to true so that the next query has to write false itself, from the stored result.
    valid = true;
    uvw->getUVWDerivBox(rc, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(probeOf(gen)->rawEvaluations(), 1);

    // Stamp 0 is never looked up nor stored.
    QuilContext zero = scene.context();
    zero.shadeStamp = 0;
    uvw->getUVW(zero, &valid);
    uvw->getUVW(zero, &valid);
    // One evaluation from the cached point and two from stamp 0, one for each query.
    EXPECT_EQ(probeOf(gen)->rawEvaluations(), 3);
}

TEST(UVWGen, InterfacesAndCoordinatesOutput) {
    TextureTestScene scene;
    Plugin* gen = scene.create("UVWGenFixture");
    scene.begin();
    UVWGenInterface* uvw = uvwGenOf(gen);
    ASSERT_NE(uvw, nullptr);
    EXPECT_STREQ(uvw->getInterfaceName(), "EXT_UVWGEN");
    EXPECT_EQ(uvw->getPlugin(), gen);
    QuilContext rc = scene.context();
    rc.shadePointF = Vector(0.1f, 0.2f, 0.3f);
    // A generator without a map channel answers no map-channel query.
    struct AnswersOne : MapChannelQuery {
        InterfaceID getInterfaceID() const override { return 0; }
        PluginBase* getPlugin() override { return nullptr; }
        int queryChannel(QuilContext&, int, int, void*) override { return 1; }
    } surface;
    // The local surface would answer 1, so a 0 for it as well as for null is the generator's own
    // answer.
    EXPECT_EQ(uvw->queryMapChannel(rc, nullptr, 0, nullptr), 0);
    EXPECT_EQ(uvw->queryMapChannel(rc, &surface, 0, nullptr), 0);

    auto* coords = static_cast<TextureVectorInterface*>(outputOf(gen, "uvw_coords"));
    ASSERT_NE(coords, nullptr);
    EXPECT_STREQ(coords->getInterfaceName(), "EXT_TEXTURE_VECTOR");
    EXPECT_EQ(coords->getPlugin(), nullptr);
    // With default parameters the raw point comes through unchanged.
    EXPECT_EQ(coords->getTexVector(rc), Vector(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(coords->getTexBumpVector(rc), Vector());
    Vector lo, hi;
    coords->getTexVectorBounds(lo, hi);
    EXPECT_EQ(lo, Vector(-1e18f, -1e18f, -1e18f));
    EXPECT_EQ(hi, Vector(1e18f, 1e18f, 1e18f));
}

}  // namespace
