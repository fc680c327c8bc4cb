// The mesh light's texture: evaluated at points of the mesh through the render threads' private
// contexts, cached once per frame over the sampling values on the work-sharing loop, and
// averaged into the light's colour.
#include <cstring>
#include <limits>

#include "MeshLightSupport.h"
#include "lights/area/common/tests/BadTexelCases.h"
#include "qutils/ShadeData.h"

namespace {

using namespace meshlighttest;

struct TexturedScene : MeshLightScene {
    TexturedScene() {
        square();
        set("tex", ParamItem::fromPlugin(&texture));
        set("use_tex", ParamItem::fromBool(true));
    }
    // The colour and alpha a sample picks for (u, v) at time t.
    AColor sampled(float u, float v, double t = 0.0) {
        const QuilContext sc = point(Vector(0.5f, 0.5f, 0), Vector(0, 0, 1), t);
        AreaLightSample s;
        EXPECT_TRUE(light->samplePoint(sc, Vector(0.5f, 0.5f, 0), u, v, s));
        return AColor(s.color, 1.0f);
    }
    ProbeTexture texture;
};

void expectColor(const Color& a, const Color& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.r, b.r, tol);
    EXPECT_NEAR(a.g, b.g, tol);
    EXPECT_NEAR(a.b, b.b, tol);
}

// Corner weights of the point that (u, v) picks on the unit square (both faces are halves).
Vector baryOf(float u, float v) {
    const double g = u < 0.5f ? u / 0.5 : (u - 0.5) / 0.5, s = std::sqrt(double(v));
    return Vector(float((1.0 - g) * s), float(g * s), float(1.0 - s));
}

TEST(MeshLightTexture, ConstantTextureFillsEveryCellAndBecomesTheLightColour) {
    TexturedScene scene;
    scene.texture.constant = true;
    scene.texture.value = Color(0.2f, 0.4f, 0.6f);
    scene.set("tex_resolution", ParamItem::fromInt(8));
    scene.set("intensity", ParamItem::fromFloat(2.0f));
    scene.begin();
    ASSERT_TRUE(scene.light->usesTextureCache());
    const LightTextureCache& cache = *scene.light->textureCache(0);
    ASSERT_EQ(cache.resolution(), 8);
    EXPECT_EQ(scene.texture.calls, 64);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const AColor& cell = const_cast<LightTextureCache&>(cache).row(i)[j];
            expectColor(cell.color, Color(0.2f, 0.4f, 0.6f));
            EXPECT_FLOAT_EQ(cell.alpha, 1.0f);
        }
    // The average, converted by the intensity (units 0), is the light's colour.
    expectColor(scene.light->convertedColor(), Color(0.4f, 0.8f, 1.2f));
    // Cached lookups carry the intensity: the texture is not evaluated again.
    expectColor(scene.light->getCachedTexColor(0.0, 0.3f, 0.7f).color, Color(0.4f, 0.8f, 1.2f));
    EXPECT_EQ(scene.texture.calls, 64);
}

TEST(MeshLightTexture, ResolutionOneTakesThePointOfTheMiddleSamplingValues) {
    TexturedScene scene;
    scene.set("tex_resolution", ParamItem::fromInt(1));
    scene.begin();
    const Vector b = baryOf(0.5f, 0.5f);
    expectColor(scene.light->convertedColor(), Color(b.x, b.y, b.z));
    expectColor(scene.light->getCachedTexColor(0.0, 0.01f, 0.99f).color, Color(b.x, b.y, b.z));
}

TEST(MeshLightTexture, LookupsAtOneReadTheLastRowAndColumn) {
    TexturedScene scene;
    scene.set("tex_resolution", ParamItem::fromInt(4));
    scene.begin();
    const Vector last = baryOf(3.5f / 4.0f, 3.5f / 4.0f);
    for (const auto& uv : {std::make_pair(1.0f, 1.0f), std::make_pair(0.99f, 1.0f), std::make_pair(1.0f, 0.76f)})
        expectColor(scene.light->getCachedTexColor(0.0, uv.first, uv.second).color, Color(last.x, last.y, last.z));
    const Vector first = baryOf(0.5f / 4.0f, 0.5f / 4.0f);
    expectColor(scene.light->getCachedTexColor(0.0, 0.0f, 0.0f).color, Color(first.x, first.y, first.z));
}

TEST(MeshLightTexture, CacheOffAveragesOnce256SquaredThenEvaluatesEverySample) {
    TexturedScene scene;
    scene.set("cache_tex", ParamItem::fromBool(false));
    scene.set("tex_resolution", ParamItem::fromInt(16));
    scene.begin();
    EXPECT_EQ(scene.texture.calls, 256 * 256);
    EXPECT_FALSE(scene.light->usesTextureCache());
    EXPECT_FALSE(scene.light->textureCache(0)->isBuilt());
    // The texture sees the sampled point of the mesh, with the instance's shade data.
    scene.texture.recording = true;
    const AColor c = scene.sampled(0.25f, 0.25f);
    EXPECT_EQ(scene.texture.calls, 256 * 256 + 1);
    EXPECT_NEAR(scene.texture.lastPoint.x, 0.5, 1e-6);
    EXPECT_NEAR(scene.texture.lastPoint.y, 0.75, 1e-6);
    EXPECT_NEAR(scene.texture.lastPoint.z, 2.0, 1e-6);
    EXPECT_EQ(scene.texture.lastFace, 0);
    EXPECT_NE(scene.texture.lastShadeData, nullptr);
    EXPECT_GT(c.color.r, 0.0f);
}

// Texture components that are not finite or lie below 0 emit nothing, in the cache and its
// average (the light's colour); the cache is built through the evaluation that samples use
// without it.
TEST(MeshLightTexture, ComponentsThatAreNotFiniteOrNegativeEmitNothing) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Color texture, emitted;
    } cases[] = {{"NaN", Color(nan, 0.5f, 0.25f), Color(0.0f, 0.5f, 0.25f)},
                 {"infinite and negative", Color(0.75f, -inf, -2.0f), Color(0.75f, 0.0f, 0.0f)},
                 {"positive infinity", Color(inf, 0.5f, 1.0f), Color(0.0f, 0.5f, 1.0f)}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TexturedScene scene;
        scene.texture.constant = true;
        scene.texture.value = k.texture;
        scene.set("tex_resolution", ParamItem::fromInt(4));
        scene.begin();
        expectColor(scene.light->convertedColor(), k.emitted);
        expectColor(scene.light->getCachedTexColor(0.0, 0.3f, 0.6f).color, k.emitted);
    }
}

// The colour a ray sees on the light reads the texture at the context itself, past the cache: a
// component that is not finite or lies below 0 emits nothing there too.
TEST(MeshLightTexture, BadTexelsEmitNothingWhereARaySeesThem) {
    for (const auto& k : arealighttest::badTexelCases()) {
        SCOPED_TRACE(k.name);
        TexturedScene scene;
        scene.texture.constant = true;
        scene.texture.value = k.texel;
        scene.set("tex_resolution", ParamItem::fromInt(4));
        scene.set("intensity", ParamItem::fromFloat(2.0f));
        scene.begin();
        QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, 2), Vector(0, 0, -1));
        Color emitted, tau;
        scene.light->getEmittedColor(emitted, sc, tau);
        EXPECT_EQ(emitted, k.emitted);
        EXPECT_EQ(tau, Color(0, 0, 0));
    }
}

TEST(MeshLightTexture, NormalsArePrecomputedBelowTenThousandFaces) {
    for (const int faces : {9999, 10000}) {
        std::vector<Vector> vertices;
        std::vector<int> indices;
        for (int f = 0; f < faces; ++f) {
            const float x = float(f % 100), y = float(f / 100);
            const int base = int(vertices.size());
            vertices.insert(vertices.end(), {Vector(x, y, 0), Vector(x, y + 1, 0), Vector(x + 1, y + 1, 0)});
            indices.insert(indices.end(), {base, base + 1, base + 2});
        }
        MeshLightScene scene;
        scene.addMesh(vertices, indices);
        ProbeTexture texture;
        texture.constant = true;
        scene.set("tex", ParamItem::fromPlugin(&texture));
        scene.set("use_tex", ParamItem::fromBool(true));
        scene.set("cache_tex", ParamItem::fromBool(false));  // the normals stay for direct evaluation
        scene.begin();
        EXPECT_EQ(scene.light->hasPrecomputedNormals(0), faces < 10000) << faces;
    }
}

TEST(MeshLightTexture, ResolutionBelowOneIsOneAndAboveTheMaximumIsClamped) {
    const struct {
        int requested, built;
        bool clamped;
    } cases[] = {{-5, 1, false}, {0, 1, false}, {1, 1, false}, {4096, 4096, false}, {4097, 4096, true},
                 {2147483647, 4096, true}};
    for (const auto& c : cases) {
        bool clamped = !c.clamped;
        EXPECT_EQ(lightTextureResolution(c.requested, clamped), c.built) << c.requested;
        EXPECT_EQ(clamped, c.clamped) << c.requested;
    }
    TexturedScene zero;
    zero.set("tex_resolution", ParamItem::fromInt(0));
    zero.begin();
    EXPECT_EQ(zero.light->textureCache(0)->resolution(), 1);
    EXPECT_TRUE(std::isfinite(zero.light->convertedColor().r));

    TexturedScene huge;  // the cache is off, so only the warning shows the clamp
    huge.set("tex_resolution", ParamItem::fromInt(5000));
    huge.set("cache_tex", ParamItem::fromBool(false));
    huge.begin();
    EXPECT_EQ(huge.messages(), std::vector<std::string>{"[MeshLight] tex_resolution 5000 of mesh light \"meshLight1\" "
                                                        "is above 4096; the texture is cached at 4096 x 4096.\n"});
}

TEST(MeshLightTexture, TwoTimeSamplesInterpolateByTheirIntensities) {
    TexturedScene scene;
    scene.texture.constant = true;
    scene.texture.value = Color(0.1f, 0.2f, 0.3f);
    scene.set("tex_resolution", ParamItem::fromInt(2));
    scene.host.setParamKeys(scene.light, "intensity", {{0.0, ParamItem::fromFloat(1.0f)}, {1.0, ParamItem::fromFloat(3.0f)}});
    scene.motion(2);
    scene.begin();
    ASSERT_EQ(scene.light->getNumTimeSamples(), 2);
    const struct {
        double t;
        float scale;
    } cases[] = {{0.0, 1.0f}, {0.25, 1.5f}, {0.5, 2.0f}, {1.0, 3.0f}};
    for (const auto& c : cases) {
        expectColor(scene.light->getCachedTexColor(c.t, 0.4f, 0.6f).color, Color(0.1f, 0.2f, 0.3f) * c.scale);
        EXPECT_NEAR(scene.light->getCachedTexColor(c.t, 0.4f, 0.6f).alpha, c.scale, 1e-5f);
    }
}

// The cells of a 32 x 32 cache of the corner-weight texture built on `threads` render threads.
std::vector<AColor> cellsOnThreads(int threads) {
    TexturedScene scene;
    scene.set("tex_resolution", ParamItem::fromInt(32));
    scene.renderer().setThreadCount(threads);
    scene.begin();
    LightTextureCache& cache = const_cast<LightTextureCache&>(*scene.light->textureCache(0));
    std::vector<AColor> cells;
    for (int i = 0; i < 32; ++i) cells.insert(cells.end(), cache.row(i), cache.row(i) + 32);
    return cells;
}

TEST(MeshLightTexture, CacheBuiltOnOneToSixteenWorkersHasIdenticalCells) {
    const std::vector<AColor> one = cellsOnThreads(1);
    for (int threads = 2; threads <= 16; threads *= 2) {
        const std::vector<AColor> many = cellsOnThreads(threads);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(AColor)), 0) << threads;
    }
}

}  // namespace
