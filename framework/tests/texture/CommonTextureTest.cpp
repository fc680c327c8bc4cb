/*
 * Runs fixture textures with scripted raw values through the shared texture code and checks what
 * comes out: adjusted colours, bump vectors, value ranges, derived outputs and the per-thread
 * result cache. A test creates plug-ins in a scene, sets or connects their parameters, calls
 * begin(), and then queries with a context that stands for one shading point. Parameters must be
 * in place before begin(). The probe's count of raw evaluations tells a cached answer from a
 * computed one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "framework/texture/CommonTexture.h"
#include "framework/tests/texture/TextureTestScene.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

// Compares within a few float steps, which also means it cannot tell the largest float from
// infinity; the tests near that limit use exact comparison for the ends of a range.
void expectColor(const AColor& c, const AColor& expected, const char* what) {
    EXPECT_FLOAT_EQ(c.color.r, expected.color.r) << what;
    EXPECT_FLOAT_EQ(c.color.g, expected.color.g) << what;
    EXPECT_FLOAT_EQ(c.color.b, expected.color.b) << what;
    EXPECT_FLOAT_EQ(c.alpha, expected.alpha) << what;
}

// The weighted intensity expected as alpha in Maya mode, where 3ds Max mode takes the plain mean.
// For (0.8, 0.6, 0.4) this gives 0.638 against 0.6.
float luminance(float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

// One texture set-up and the colour it must return. Compatibility 0 is 3ds Max mode and 1 is Maya
// mode; 2 stands for a value that is neither.
struct AdjustCase {
    const char* name;
    int compatibility, invert, invertAlpha, alphaFromIntensity;
    AColor raw;
    float offset;  // grey colour offset through a second texture; 0: none connected
    AColor expected;
};

// The adjustments in both compatibility modes, through the texture's colour interface.
TEST(CommonTexture, AdjustmentsInBothModes) {
    // The modes differ in order. With offset 0.5, 3ds Max mode inverts last: blue is 0.6 + 0.5 =
    // 1.1, and 1 - 1.1 is held at 0. Maya mode inverts first: red is 1 - 0.2 = 0.8, then 0.8 + 0.5
    // = 1.3, which is left above 1. Alpha from intensity comes after the alpha inversion and
    // replaces its result.
    const AColor raw(0.2f, 0.4f, 0.6f, 1.0f);
    const AdjustCase cases[] = {
        {"max invert, invert alpha, alpha from intensity", 0, 1, 1, 1, raw, 0.0f, AColor(0.8f, 0.6f, 0.4f, 0.6f)},
        {"maya invert, invert alpha, alpha from intensity", 1, 1, 1, 1, raw, 0.0f,
         AColor(0.8f, 0.6f, 0.4f, luminance(0.8f, 0.6f, 0.4f))},
        {"max invert after the offset", 0, 1, 0, 0, raw, 0.5f, AColor(0.3f, 0.1f, 0.0f, 1.0f)},
        {"maya invert before the offset", 1, 1, 0, 0, raw, 0.5f, AColor(1.3f, 1.1f, 0.9f, 1.0f)},
        {"max alpha from intensity 2 is alpha 1", 0, 0, 0, 2, AColor(0.2f, 0.4f, 0.6f, 0.25f), 0.0f, raw},
        {"maya alpha from intensity 2 counts as on", 1, 0, 0, 2, raw, 0.0f,
         AColor(0.2f, 0.4f, 0.6f, luminance(0.2f, 0.4f, 0.6f))},
        {"max invert without invert alpha", 0, 1, 0, 0, AColor(0.2f, 0.4f, 0.6f, 0.25f), 0.0f,
         AColor(0.8f, 0.6f, 0.4f, 0.25f)},
        {"invert clamps at 0", 0, 1, 1, 0, AColor(1.5f, 0.4f, 0.6f, 2.0f), 0.0f, AColor(0.0f, 0.6f, 0.4f, 0.0f)},
        {"max empty result is transparent black", 0, 0, 0, 0, AColor(0.2f, 0.4f, 0.6f, -1e18f), 0.0f,
         AColor(0.0f, 0.0f, 0.0f, 0.0f)},
        {"maya empty result keeps the colour with alpha 0", 1, 0, 0, 0, AColor(0.2f, 0.4f, 0.6f, -1e18f), 0.0f,
         AColor(0.2f, 0.4f, 0.6f, 0.0f)},
        {"other modes skip both invert steps", 2, 1, 1, 1, raw, 0.0f, raw},
    };
    for (const AdjustCase& c : cases) {
        TextureTestScene scene;
        Plugin* tex = scene.create("TexFixtureCommon");
        scene.setInt(tex, "compatibility_with", c.compatibility);
        scene.setInt(tex, "invert", c.invert);
        scene.setInt(tex, "invert_alpha", c.invertAlpha);
        scene.setInt(tex, "alpha_from_intensity", c.alphaFromIntensity);
        scene.setColor(tex, "raw_color", c.raw);
        // An offset of 0 leaves the parameter unconnected, so those cases also cover a texture
        // without an offset source.
        if (c.offset != 0.0f) {
            Plugin* offset = scene.create("TexFixtureCommon");
            scene.setColor(offset, "raw_color", AColor(c.offset, c.offset, c.offset, 1.0f));
            scene.connect(tex, "color_offset", offset);
        }
        scene.begin();
        QuilContext rc = scene.context();
        expectColor(colorOf(tex)->getTexColor(rc), c.expected, c.name);
    }
}

// Multipliers and offsets for colour and alpha, the float ones taken from another texture's
// outputs: the colour multiplier's alpha is ignored, the texture's alpha is kept.
TEST(CommonTexture, MultipliersAndOffsetsFromOtherTextures) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    Plugin* mult = scene.create("TexFixtureCommon");
    Plugin* source = scene.create("TexFixtureCommon");
    scene.setColor(tex, "raw_color", AColor(0.2f, 0.4f, 0.6f, 0.5f));
    // The alpha of 0 is a trap: if it were applied, the result's alpha would drop from 0.5 * 0.6 +
    // 0.25 = 0.55 to 0.25.
    scene.setColor(mult, "raw_color", AColor(2.0f, 3.0f, 4.0f, 0.0f));
    // The mean of the channels is 0.6, which out_intensity delivers as the alpha multiplier, while
    // out_alpha delivers 0.25 as the offset.
    scene.setColor(source, "raw_color", AColor(0.3f, 0.6f, 0.9f, 0.25f));
    scene.connect(tex, "color_mult", mult);
    scene.connect(tex, "alpha_mult", source, "out_intensity");  // 0.6
    scene.connect(tex, "alpha_offset", source, "out_alpha");    // 0.25
    scene.begin();
    QuilContext rc = scene.context();
    expectColor(colorOf(tex)->getTexColor(rc), AColor(0.4f, 1.2f, 2.4f, 0.5f * 0.6f + 0.25f), "adjusted");
}

// Plain values set on the colour parameters act as constant textures: a colour with or without
// alpha, a number as grey. Unset, the multiplier and offset change nothing.
TEST(CommonTexture, PlainColourMultiplierAndOffset) {
    // The bounds are those of the raw range after the same multiplier and offset. In the first
    // case red runs from 0.2 * 0.5 + 0.05 = 0.15 to 0.6 * 0.5 + 0.05 = 0.35, and alpha keeps its
    // raw range.
    struct Case {
        const char* name;
        ParamItem mult, offset;
        AColor expected;
        AColor boundsLo, boundsHi;
    } cases[] = {
        // (0.2, 0.4, 0.6) x 0.5 + (0.05, 0.1, 0); the offset's alpha is ignored
        {"colours with alpha", ParamItem::fromAColor(AColor(0.5f, 0.5f, 0.5f, 1.0f)),
         ParamItem::fromAColor(AColor(0.05f, 0.1f, 0.0f, 0.9f)), AColor(0.15f, 0.3f, 0.3f, 0.5f),
         AColor(0.15f, 0.1f, 0.1f, 0.1f), AColor(0.35f, 0.3f, 0.3f, 0.7f)},
        // (0.2, 0.4, 0.6) x (2, 0, 1) + 0.25
        {"colour without alpha, number as grey", ParamItem::fromColor(Color(2.0f, 0.0f, 1.0f)),
         ParamItem::fromFloat(0.25f), AColor(0.65f, 0.25f, 0.85f, 0.5f), AColor(0.65f, 0.25f, 0.45f, 0.1f),
         AColor(1.45f, 0.25f, 0.85f, 0.7f)},
        {"unset", ParamItem(), ParamItem(), AColor(0.2f, 0.4f, 0.6f, 0.5f), AColor(0.2f, 0.0f, 0.2f, 0.1f),
         AColor(0.6f, 0.4f, 0.6f, 0.7f)},
    };
    for (const Case& c : cases) {
        TextureTestScene scene;
        Plugin* tex = scene.create("TexFixtureCommon");
        scene.setColor(tex, "raw_color", AColor(0.2f, 0.4f, 0.6f, 0.5f));
        scene.setColor(tex, "raw_min", AColor(0.2f, 0.0f, 0.2f, 0.1f));
        scene.setColor(tex, "raw_max", AColor(0.6f, 0.4f, 0.6f, 0.7f));
        // An unspecified item means the parameter is not set at all, so the last case tests the
        // defaults and not an explicit neutral value.
        if (c.mult.type != TYPE_UNSPECIFIED) scene.set(tex, "color_mult", c.mult);
        if (c.offset.type != TYPE_UNSPECIFIED) scene.set(tex, "color_offset", c.offset);
        scene.begin();
        QuilContext rc = scene.context();
        expectColor(colorOf(tex)->getTexColor(rc), c.expected, c.name);
        AColor lo, hi;
        colorOf(tex)->getTexColorBounds(lo, hi);
        expectColor(lo, c.boundsLo, c.name);
        expectColor(hi, c.boundsHi, c.name);
    }
}

// With no valid coordinates the raw colour is dropped for the connected fallback texture, or for
// mid grey with alpha 1 when none is connected. Both modes are run because they treat the
// fallback's alpha differently.
TEST(CommonTexture, NoValidCoordinatesGiveTheNoUVWColour) {
    for (int mode = 0; mode < 2; mode++) {
        TextureTestScene scene;
        Plugin* tex = scene.create("TexFixtureCommon");
        Plugin* fallback = scene.create("TexFixtureCommon");
        Plugin* bare = scene.create("TexFixtureCommon");
        for (Plugin* p : {tex, bare}) {
            scene.setInt(p, "raw_valid", 0);
            scene.setInt(p, "compatibility_with", mode);
            scene.setInt(p, "invert", 1);  // not applied to the fallback
        }
        scene.setColor(fallback, "raw_color", AColor(0.2f, 0.4f, 0.6f, 0.9f));
        scene.connect(tex, "nouvw_color", fallback);
        scene.begin();
        QuilContext rc = scene.context();
        expectColor(colorOf(bare)->getTexColor(rc), AColor(0.5f, 0.5f, 0.5f, 1.0f), "no fallback texture");
        // Maya mode replaces the fallback's alpha by its weighted intensity, 0.06 + 0.236 + 0.066
        // = 0.362, although alpha_from_intensity was not set here; 3ds Max mode keeps 0.9.
        const float alpha = mode == 1 ? luminance(0.2f, 0.4f, 0.6f) : 0.9f;
        expectColor(colorOf(tex)->getTexColor(rc), AColor(0.2f, 0.4f, 0.6f, alpha), "fallback texture");
        // Nothing is cached for an invalid point.
        colorOf(tex)->getTexColor(rc);
        // Both requests used the same context, so a cached result would have left the count at 1.
        EXPECT_EQ(probeOf(tex)->rawEvaluations(), 2);
    }
}

TEST(CommonTexture, RawColourRequestOnlyNegatesWhenInverted) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    Plugin* mult = scene.create("TexFixtureCommon");
    scene.setColor(tex, "raw_color", AColor(0.2f, 0.4f, 0.6f, 0.5f));
    scene.setColor(mult, "raw_color", AColor(2.0f, 2.0f, 2.0f, 1.0f));
    scene.connect(tex, "color_mult", mult);
    scene.setInt(tex, "invert", 1);
    scene.setInt(tex, "alpha_from_intensity", 1);
    scene.begin();
    QuilContext rc = scene.context();
    // With this flag the multiplier and alpha from intensity are left out, and inversion is a
    // change of sign instead of 1 - x. Alpha stays as it is.
    rc.rayFlags = QuilContext::RAY_RAW_COLOR;
    expectColor(colorOf(tex)->getTexColor(rc), AColor(-0.2f, -0.4f, -0.6f, 0.5f), "raw");
    // Not cached: the next full request of the same point is adjusted.
    rc.rayFlags = 0;
    // (0.4, 0.8, 1.2) after the multiplier, inverted, alpha from the intensity.
    expectColor(colorOf(tex)->getTexColor(rc), AColor(0.6f, 0.2f, 0.0f, 0.8f / 3.0f), "adjusted");
    // One evaluation for each request. Had the raw answer been stored, the second request would
    // have returned the negated colour and the count would be 1.
    EXPECT_EQ(probeOf(tex)->rawEvaluations(), 2);
}

// The derived outputs are computed from the same result as the colour: transparency is 1 - alpha
// as a grey with alpha 1, and intensity is the mean of the three channels.
TEST(CommonTexture, OutputsFollowTheAdjustedColour) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    scene.setColor(tex, "raw_color", AColor(0.3f, 0.6f, 0.9f, 0.25f));
    scene.set(tex, "raw_bump", ParamItem::fromVector(Vector(1.0f, 2.0f, 3.0f)));
    scene.setColor(tex, "raw_min", AColor(0.1f, 0.2f, 0.3f, 0.2f));
    scene.setColor(tex, "raw_max", AColor(0.4f, 0.5f, 0.9f, 0.8f));
    scene.begin();
    auto* transparency = static_cast<TextureInterface*>(outputOf(tex, "out_transparency"));
    auto* alpha = static_cast<TextureFloatInterface*>(outputOf(tex, "out_alpha"));
    auto* intensity = static_cast<TextureFloatInterface*>(outputOf(tex, "out_intensity"));
    // A cast keeps a null pointer null, so this one check covers all three lookups before they are
    // used.
    ASSERT_TRUE(transparency && alpha && intensity);
    EXPECT_EQ(outputOf(tex, "color"), colorOf(tex));
    // Of the three derived outputs, only intensity has a plug-in object behind it; a caller has to
    // allow for null from the other two.
    EXPECT_EQ(transparency->getPlugin(), nullptr);
    EXPECT_EQ(alpha->getPlugin(), nullptr);
    EXPECT_NE(intensity->getPlugin(), nullptr);

    QuilContext rc = scene.context();
    expectColor(transparency->getTexColor(rc), AColor(0.75f, 0.75f, 0.75f, 1.0f), "transparency");
    EXPECT_FLOAT_EQ(alpha->getTexFloat(rc), 0.25f);
    EXPECT_FLOAT_EQ(intensity->getTexFloat(rc), 0.6f);
    // Transparency falls where the colour rises, so its bump is the texture's bump with the sign
    // turned. Intensity passes the bump on unchanged, and alpha has none.
    EXPECT_EQ(transparency->getTexBumpVector(rc), Vector(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(intensity->getTexBumpVector(rc), Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(alpha->getTexBumpVector(rc), Vector(0.0f, 0.0f, 0.0f));

    AColor lo, hi;
    transparency->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(0.1f, 0.2f, 0.3f, 0.2f), "transparency min");
    float flo, fhi;
    alpha->getTexFloatBounds(flo, fhi);
    EXPECT_FLOAT_EQ(flo, 0.2f);
    EXPECT_FLOAT_EQ(fhi, 0.8f);
    intensity->getTexFloatBounds(flo, fhi);
    // The means of the ends of the raw range: (0.1 + 0.2 + 0.3) / 3 = 0.2 and (0.4 + 0.5 + 0.9) /
    // 3 = 0.6.
    EXPECT_FLOAT_EQ(flo, 0.2f);
    EXPECT_FLOAT_EQ(fhi, 0.6f);
}

// Channels whose sum passes the float range still have a finite mean, in value and in range,
// as the intensity output and as the alpha taken from intensity.
TEST(CommonTexture, IntensityOfChannelsNearTheFloatRangeIsFinite) {
    // In float, big + big is already infinite, so adding the channels first and dividing
    // afterwards would not give the finite mean.
    const float big = std::numeric_limits<float>::max();
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    Plugin* alphaTex = scene.create("TexFixtureCommon");
    for (Plugin* p : {tex, alphaTex}) {
        // The exact mean is (big + big - big) / 3 = big / 3, although the first two channels alone
        // pass the float range.
        scene.setColor(p, "raw_color", AColor(big, big, -big, 1.0f));
        scene.setColor(p, "raw_min", AColor(-big, -big, -big, 0.0f));
        scene.setColor(p, "raw_max", AColor(big, big, big, 1.0f));
    }
    scene.set(alphaTex, "alpha_from_intensity", ParamItem::fromBool(true));
    scene.begin();
    auto* intensity = static_cast<TextureFloatInterface*>(outputOf(tex, "out_intensity"));
    ASSERT_TRUE(intensity);
    QuilContext rc = scene.context();
    EXPECT_FLOAT_EQ(intensity->getTexFloat(rc), big / 3.0f);
    float lo, hi;
    intensity->getTexFloatBounds(lo, hi);
    // The range ends are compared exactly, because a tolerant comparison would accept infinity one
    // step above the largest float.
    EXPECT_EQ(lo, -big);
    EXPECT_EQ(hi, big);

    // The second texture takes its alpha from the same mean inside the colour path, so that path
    // must avoid the overflow as well.
    EXPECT_FLOAT_EQ(colorOf(alphaTex)->getTexColor(rc).alpha, big / 3.0f);
    AColor colorLo, colorHi;
    colorOf(alphaTex)->getTexColorBounds(colorLo, colorHi);
    EXPECT_EQ(colorLo.alpha, -big);
    EXPECT_EQ(colorHi.alpha, big);
}

// One raw evaluation per shading point serves the colour and the three outputs.
TEST(CommonTexture, OneRawEvaluationPerShadingPoint) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    scene.setColor(tex, "raw_color", AColor(0.3f, 0.6f, 0.9f, 0.25f));
    scene.begin();
    auto* transparency = static_cast<TextureInterface*>(outputOf(tex, "out_transparency"));
    auto* alpha = static_cast<TextureFloatInterface*>(outputOf(tex, "out_alpha"));
    auto* intensity = static_cast<TextureFloatInterface*>(outputOf(tex, "out_intensity"));
    TexFixtureProbe* probe = probeOf(tex);

    QuilContext rc = scene.context();
    // The first call evaluates and stores the result; the three outputs that follow are derived
    // from it.
    colorOf(tex)->getTexColor(rc);
    transparency->getTexColor(rc);
    alpha->getTexFloat(rc);
    intensity->getTexFloat(rc);
    EXPECT_EQ(probe->rawEvaluations(), 1);

    // Two outputs asked without the colour before them still cost one evaluation between them: the
    // alpha output fills the cache too.
    QuilContext next = scene.context();  // a new shading point
    alpha->getTexFloat(next);
    intensity->getTexFloat(next);
    EXPECT_EQ(probe->rawEvaluations(), 2);

    QuilContext noCache = scene.context();
    // With this flag stored results are not used, so the two calls evaluate once each and the
    // count goes from 2 to 4.
    noCache.rayFlags = QuilContext::RAY_NO_CACHE;
    alpha->getTexFloat(noCache);
    intensity->getTexFloat(noCache);
    EXPECT_EQ(probe->rawEvaluations(), 4);

    // A new frame empties the cache.
    scene.begin();
    colorOf(tex)->getTexColor(rc);
    EXPECT_EQ(probe->rawEvaluations(), 5);
}

// Stamp 0 marks an empty entry: a context with that stamp is never answered from the cache,
// nor stored, even where a fresh table entry holds stamp 0.
TEST(CommonTexture, StampZeroIsNeverCached) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    scene.setColor(tex, "raw_color", AColor(0.3f, 0.6f, 0.9f, 1.0f));
    scene.begin();
    // The cast goes down in two steps, from the interface to the texture base and then to the
    // class that owns the cache. It holds because the fixture is built on CommonTexture.
    auto* common = static_cast<CommonTexture*>(static_cast<QuilTexture*>(colorOf(tex)));

    QuilContext grow = scene.context();
    // Reaching index 3 makes the table four entries long, which leaves entry 1 empty for the next
    // request.
    grow.shadeIndex = 3;  // entries 0..2 are created empty
    colorOf(tex)->getTexColor(grow);

    QuilContext zero = scene.context();
    // Entry 1 also holds stamp 0, so a bare comparison of stamps would count as a hit and return
    // whatever the empty entry contains.
    zero.shadeStamp = 0;
    zero.shadeIndex = 1;
    expectColor(colorOf(tex)->getTexColor(zero), AColor(0.3f, 0.6f, 0.9f, 1.0f), "stamp 0");
    colorOf(tex)->getTexColor(zero);
    // One evaluation for the growing request and one for each of the two requests with stamp 0.
    EXPECT_EQ(probeOf(tex)->rawEvaluations(), 3);
    EXPECT_EQ(common->getResultCache().table(0)->count(), 4);
    // The entry is still empty, so the computed result was not written back either.
    EXPECT_EQ((*common->getResultCache().table(0))[1].stamp, 0u);
}

TEST(CommonTexture, PerThreadCacheGrowth) {
    // Three threads give three separate tables, indexed by the context's thread.
    TextureTestScene scene(3);
    Plugin* tex = scene.create("TexFixtureCommon");
    scene.begin();
    auto* common = static_cast<CommonTexture*>(static_cast<QuilTexture*>(colorOf(tex)));
    const auto& cache = common->getResultCache();
    ASSERT_EQ(cache.threadCount(), 3);
    EXPECT_EQ(cache.table(2)->count(), 0);

    QuilContext rc = scene.context();
    rc.threadIndex = 2;
    // Storing at index 100 needs 101 entries, in the table of thread 2 alone; thread 0's table
    // must stay empty.
    rc.shadeIndex = 100;
    colorOf(tex)->getTexColor(rc);
    EXPECT_EQ(cache.table(2)->count(), 101);
    EXPECT_EQ(cache.table(2)->capacity(), 120);
    EXPECT_EQ(cache.table(0)->count(), 0);
    // Entries made on the way to index 100 must carry stamp 0, the mark for empty, or a later
    // point could be answered from one that was never filled.
    for (int i = 0; i < 100; i++) EXPECT_EQ((*cache.table(2))[i].stamp, 0u);

    // A thread outside the cache is evaluated, not cached.
    QuilContext outside = scene.context();
    // There are three tables, so index 7 has none. The two calls evaluate once each and, with the
    // first one, make three.
    outside.threadIndex = 7;
    colorOf(tex)->getTexColor(outside);
    colorOf(tex)->getTexColor(outside);
    EXPECT_EQ(probeOf(tex)->rawEvaluations(), 3);
}

// Ranges are carried as intervals, so the ends may trade places at a step: inverting [0.2, 0.6]
// gives [0.4, 0.8], with the old maximum at the low end.
TEST(CommonTexture, ColourRangeByIntervals) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    Plugin* mult = scene.create("TexFixtureCommon");
    Plugin* offset = scene.create("TexFixtureCommon");
    scene.setColor(tex, "raw_min", AColor(0.2f, 0.0f, 0.5f, 0.1f));
    scene.setColor(tex, "raw_max", AColor(0.6f, 1.0f, 0.5f, 0.7f));
    scene.setInt(tex, "invert", 1);  // invert alpha is on by default
    // A multiplier range that crosses 0 means the ends must be taken over all four products. For
    // red these are -0.4, -0.8, 0.8 and 1.6, giving [-0.8, 1.6]; multiplying low by low and high
    // by high would give -0.4 as the minimum.
    scene.setColor(mult, "raw_min", AColor(-1.0f, 1.0f, 2.0f, 0.0f));
    scene.setColor(mult, "raw_max", AColor(2.0f, 1.0f, 2.0f, 1.0f));
    scene.setColor(offset, "raw_min", AColor(0.0f, -0.5f, 0.0f, 0.0f));
    scene.setColor(offset, "raw_max", AColor(1.0f, 0.5f, 0.0f, 1.0f));
    scene.connect(tex, "color_mult", mult);
    scene.connect(tex, "color_offset", offset);
    scene.begin();
    AColor lo, hi;
    colorOf(tex)->getTexColorBounds(lo, hi);
    // Inverted and reordered: r [0.4, 0.8], g [0, 1], b [0.5, 0.5], alpha [0.3, 0.9].
    // Times [-1, 2], [1, 1], [2, 2]: r [-0.8, 1.6], g [0, 1], b [1, 1]. Plus the offsets.
    expectColor(lo, AColor(-0.8f, -0.5f, 1.0f, 0.3f), "min");
    expectColor(hi, AColor(2.6f, 1.5f, 1.0f, 0.9f), "max");

    scene.setInt(tex, "alpha_from_intensity", 1);
    // The parameter changed after the first begin(), so the scene is begun again before the range
    // is asked for.
    scene.begin();
    colorOf(tex)->getTexColorBounds(lo, hi);
    EXPECT_FLOAT_EQ(lo.alpha, (0.4f + 0.0f + 0.5f) / 3.0f);
    EXPECT_FLOAT_EQ(hi.alpha, (0.8f + 1.0f + 0.5f) / 3.0f);
}

// Ranges whose products or sums pass the float range saturate at the largest float.
TEST(CommonTexture, ColourRangePastTheFloatRangeSaturates) {
    const float big = std::numeric_limits<float>::max();
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    Plugin* mult = scene.create("TexFixtureCommon");
    Plugin* offset = scene.create("TexFixtureCommon");
    // 1e36 * 1e18 passes the largest float, about 3.4e38, so the red products overflow in both
    // directions and green overflows upwards.
    scene.setColor(tex, "raw_min", AColor(-1e36f, 0.0f, 1.0f, 0.0f));
    scene.setColor(tex, "raw_max", AColor(1e36f, 1e36f, 1.0f, 1.0f));
    scene.setColor(mult, "raw_min", AColor(-1e18f, 1e18f, 1.0f, 0.0f));
    scene.setColor(mult, "raw_max", AColor(1e18f, 1e18f, 1.0f, 1.0f));
    // For blue, 1 - big is finite and rounds back to -big in float, so this end reaches the limit
    // without passing it.
    scene.setColor(offset, "raw_min", AColor(0.0f, 0.0f, -big, 0.0f));
    scene.setColor(offset, "raw_max", AColor(0.0f, big, 0.0f, 0.0f));
    scene.connect(tex, "color_mult", mult);
    scene.connect(tex, "color_offset", offset);
    scene.begin();
    AColor lo, hi;
    colorOf(tex)->getTexColorBounds(lo, hi);
    // r: [-1e36, 1e36] x [-1e18, 1e18]; g: [0, 1e36] x 1e18 plus [0, big]; b: 1 plus [-big, 0].
    // Compared exactly: the largest float and inf lie one step apart.
    EXPECT_EQ(lo, AColor(-big, 0.0f, 1.0f - big, 0.0f));
    EXPECT_EQ(hi, AColor(big, big, 1.0f, 1.0f));
}

// In Maya mode a multiplier texture bends the bump by the product rule: the texture's bump times
// the multiplier's mean, plus the multiplier's bump times the raw mean. Inversion turns the sign
// in both named modes, and mode 2 leaves the raw bump alone.
TEST(CommonTexture, BumpVectorPerMode) {
    struct Case {
        int compatibility, invert;
        bool withMultiplier;
        Vector expected;
    } cases[] = {
        {0, 0, true, Vector(1.0f, 2.0f, 3.0f)},    // multiplier not applied in 3ds Max mode
        {0, 1, true, Vector(-1.0f, -2.0f, -3.0f)},
        {1, 1, false, Vector(-1.0f, -2.0f, -3.0f)},
        // b * mean(multiplier) + multiplier bump * mean(raw): b * 2 + (0.5, 0, 0) * 0.4
        {1, 0, true, Vector(2.0f + 0.2f, 4.0f, 6.0f)},
        {2, 1, true, Vector(1.0f, 2.0f, 3.0f)},
    };
    for (const Case& c : cases) {
        TextureTestScene scene;
        Plugin* tex = scene.create("TexFixtureCommon");
        scene.setColor(tex, "raw_color", AColor(0.2f, 0.4f, 0.6f, 1.0f));
        scene.set(tex, "raw_bump", ParamItem::fromVector(Vector(1.0f, 2.0f, 3.0f)));
        scene.setInt(tex, "compatibility_with", c.compatibility);
        scene.setInt(tex, "invert", c.invert);
        // The multiplier is connected in the 3ds Max cases too. If it were applied there, its mean
        // of 2 would double the vector.
        if (c.withMultiplier) {
            Plugin* mult = scene.create("TexFixtureCommon");
            scene.setColor(mult, "raw_color", AColor(1.0f, 2.0f, 3.0f, 1.0f));
            scene.set(mult, "raw_bump", ParamItem::fromVector(Vector(0.5f, 0.0f, 0.0f)));
            scene.connect(tex, "color_mult", mult);
        }
        scene.begin();
        QuilContext rc = scene.context();
        const Vector b = colorOf(tex)->getTexBumpVector(rc);
        EXPECT_FLOAT_EQ(b.x, c.expected.x) << c.compatibility << c.invert;
        EXPECT_FLOAT_EQ(b.y, c.expected.y) << c.compatibility << c.invert;
        EXPECT_FLOAT_EQ(b.z, c.expected.z) << c.compatibility << c.invert;
    }
}

TEST(CommonTexture, InvalidBumpComesFromTheNoUVWTexture) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    Plugin* bare = scene.create("TexFixtureCommon");
    Plugin* fallback = scene.create("TexFixtureCommon");
    scene.setInt(tex, "raw_valid", 0);
    scene.setInt(bare, "raw_valid", 0);
    // A raw bump is set on the invalid texture so that its absence from the result means
    // something; the answer must be the fallback's vector.
    scene.set(tex, "raw_bump", ParamItem::fromVector(Vector(1.0f, 2.0f, 3.0f)));
    scene.set(fallback, "raw_bump", ParamItem::fromVector(Vector(0.0f, 7.0f, 0.0f)));
    scene.connect(tex, "nouvw_color", fallback);
    scene.begin();
    QuilContext rc = scene.context();
    EXPECT_EQ(colorOf(tex)->getTexBumpVector(rc), Vector(0.0f, 7.0f, 0.0f));
    // With no fallback texture an invalid point has a zero bump, so the surface normal is not
    // disturbed.
    EXPECT_EQ(colorOf(bare)->getTexBumpVector(rc), Vector(0.0f, 0.0f, 0.0f));
}

// The intensity output hands a material description on to its owner's GPU interface as the
// "color" output with an empty result variable, and reports it handled with or without one.
TEST(CommonTexture, IntensityOutputAnswersOnlyTheMaterialDescription) {
    // Runs once without and once with a GPU interface on the owner; gpu_source switches it.
    for (int ownerHasGPU = 0; ownerHasGPU < 2; ownerHasGPU++) {
        TextureTestScene scene;
        Plugin* tex = scene.create("TexFixtureCommon");
        scene.setInt(tex, "gpu_source", ownerHasGPU);
        scene.begin();
        EXPECT_EQ(tex->getInterface(TextureInterfaceIDs::RTTex) != nullptr, ownerHasGPU != 0);
        auto* intensity = static_cast<TextureFloatInterface*>(outputOf(tex, "out_intensity"));
        PluginBase* own = intensity->getPlugin();
        // The output's own plug-in object offers the GPU interface even when the owner has none,
        // so callers cannot use its presence to tell whether the owner supports the GPU.
        auto* gpu = static_cast<RTTexInterface*>(own->getInterface(TextureInterfaceIDs::RTTex));
        ASSERT_NE(gpu, nullptr);
        EXPECT_EQ(own->getInterface(TextureInterfaceIDs::TextureFloat), intensity);
        EXPECT_EQ(own->getInterface(TextureInterfaceIDs::Texture), nullptr);
        ShaderSource source;
        OCLData data;
        // A request of another kind is refused with 0 and must leave the source untouched, which
        // the reuse of the same source below relies on.
        EXPECT_EQ(gpu->getSource("out_intensity", "r", "OCL", source, data), 0);
        EXPECT_EQ(source.text(), "");
        EXPECT_EQ(gpu->getSource("out_intensity", "r", "MaterialDescriptor", source, data), 1);
        // The text shows what the owner received: output "color", an empty variable in place of
        // the "r" that was passed in, and the kind of request. Without a GPU interface the call
        // still returns 1 but adds no text.
        EXPECT_EQ(source.text(), ownerHasGPU ? "color||MaterialDescriptor;" : "") << ownerHasGPU;
        EXPECT_EQ(gpu->getRTData(), nullptr);
    }
}

TEST(CommonTexture, InterfaceLookup) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureCommon");
    TextureInterface* color = colorOf(tex);
    ASSERT_NE(color, nullptr);
    EXPECT_STREQ(color->getInterfaceName(), "EXT_TEXTURE");
    EXPECT_EQ(color->getPlugin(), tex);
    // The ID differs only in bit 32, so a lookup that cut IDs down to 32 bits would wrongly accept
    // it.
    EXPECT_EQ(tex->getInterface(TextureInterfaceIDs::Texture | (uint64_t(1) << 32)), nullptr);
    // A colour texture does not answer as a float texture itself; its float values are reached
    // through the named outputs.
    EXPECT_EQ(tex->getInterface(TextureInterfaceIDs::TextureFloat), nullptr);
    EXPECT_NE(tex->getInterface(InterfaceIDs::QuilPlugin), nullptr);
    // The descriptor's answers have to agree with those of the plug-in it describes, for refusals
    // as well as for support.
    PluginDesc* desc = tex->getPluginDesc();
    EXPECT_NE(desc->supportsInterface(TextureInterfaceIDs::Texture), 0);
    EXPECT_NE(desc->supportsInterface(InterfaceIDs::QuilPlugin), 0);
    EXPECT_EQ(desc->supportsInterface(TextureInterfaceIDs::TextureFloat), 0);
}

// The float-texture base answers its own ID and the plug-in interface, nothing of a colour
// texture, and a bump vector of exactly zero when the class does not supply one.
TEST(TextureBases, FloatTextureInterfaceLookup) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureFloat");
    ASSERT_NE(tex, nullptr);
    scene.setFloat(tex, "value", 0.75f);
    scene.begin();
    auto* value = static_cast<TextureFloatInterface*>(tex->getInterface(TextureInterfaceIDs::TextureFloat));
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->getInterfaceName(), "EXT_TEXTURE_FLOAT");
    EXPECT_EQ(value->getPlugin(), tex);
    QuilContext rc = scene.context();
    // Exact comparison works because 0.75 has an exact float form and the value is expected to
    // pass through without arithmetic.
    EXPECT_EQ(value->getTexFloat(rc), 0.75f);
    const Vector bump = value->getTexBumpVector(rc);
    EXPECT_EQ(bump.x, 0.0f);
    EXPECT_EQ(bump.y, 0.0f);
    EXPECT_EQ(bump.z, 0.0f);
    EXPECT_EQ(tex->getInterface(TextureInterfaceIDs::Texture), nullptr);
    // The same check of the upper ID bits as for the colour texture, since this base does its own
    // lookup.
    EXPECT_EQ(tex->getInterface(TextureInterfaceIDs::TextureFloat | (uint64_t(1) << 32)), nullptr);
    EXPECT_NE(tex->getInterface(InterfaceIDs::QuilPlugin), nullptr);
    PluginDesc* desc = tex->getPluginDesc();
    EXPECT_NE(desc->supportsInterface(TextureInterfaceIDs::TextureFloat), 0);
    EXPECT_NE(desc->supportsInterface(InterfaceIDs::QuilPlugin), 0);
    EXPECT_EQ(desc->supportsInterface(TextureInterfaceIDs::Texture), 0);
}

}  // namespace
