#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "framework/tests/texture/TextureTestScene.h"
#include "framework/texture/MappedTexture.h"
#include "framework/texture/TileJitter.h"
#include "qutils/ObjectShadeInstance.h"

using namespace QUtils;

namespace {

MappedTexture* asMapped(Plugin* p) { return static_cast<MappedTexture*>(static_cast<QuilTexture*>(colorOf(p))); }

// A mapped fixture texture fed by the fixture generator: the raw UVW of a shading point is
// the context's single-precision point.
struct MappedScene {
    TextureTestScene scene;
    Plugin* tex;
    Plugin* gen;

    MappedScene() {
        tex = scene.create("TexFixtureMapped");
        gen = scene.create("UVWGenFixture");
        scene.setInt(tex, "use_3d_mapping", 0);
        scene.connect(tex, "uvwgen", gen);
    }

    // UVW after placement and noise, with the valid flag.
    bool uvwAt(const Vector& raw, Vector& uvw, Vector* duvw = nullptr) {
        QuilContext rc = scene.context();
        rc.shadePointF = raw;
        rc.dPdx = Vector(0.1f, 0.0f, 0.0f);
        rc.dPdy = Vector(0.0f, 0.2f, 0.0f);
        Vector extent;
        bool valid = false;
        asMapped(tex)->computeUVW(rc, uvw, extent, &valid);
        if (duvw) *duvw = extent;
        return valid;
    }
};

struct PlacementCase {
    const char* name;
    int placement;
    float u, v, w, h, jitter;
    int tileU, wrap;
    Vector raw;
    bool valid;
    Vector expected;
};

TEST(MappedTexture, PlacementTable) {
    const float over = 1.0000005f;
    const PlacementCase cases[] = {
        {"wrap off, just inside the limit", 0, 0, 0, 1, 1, 0, 0, 0, Vector(over, 0, 0), true, Vector(over, 0, 0)},
        {"wrap off, outside", 0, 0, 0, 1, 1, 0, 0, 0, Vector(1.01f, 0, 0), false, Vector()},
        {"wrap off, outside below", 0, 0, 0, 1, 1, 0, 0, 0, Vector(0, 0, -1.01f), false, Vector()},
        {"wrap on keeps any value", 0, 0, 0, 1, 1, 0, 0, 1, Vector(1.01f, -7.0f, 3.0f), true, Vector(1.01f, -7.0f, 3.0f)},
        {"crop, middle", 1, 0.25f, 0, 0.5f, 1, 0, 0, 1, Vector(0.5f, 0.3f, 0.7f), true, Vector(0.5f, 0.3f, 0.7f)},
        {"crop, left edge", 1, 0.25f, 0, 0.5f, 1, 0, 0, 1, Vector(0, 0.3f, 0), true, Vector(0.25f, 0.3f, 0)},
        {"crop never invalid", 1, 0.25f, 0, 0.5f, 1, 0, 0, 1, Vector(7.0f, -3.0f, 0), true, Vector(3.75f, -3.0f, 0)},
        {"crop, v from the top", 1, 0, 0.25f, 1, 0.5f, 0, 0, 1, Vector(0, 0.5f, 0), true, Vector(0, 0.5f, 0)},
        {"place, inside", 2, 0.25f, 0.25f, 0.5f, 0.5f, 0, 0, 1, Vector(0.5f, 0.5f, 0.2f), true, Vector(0.5f, 0.5f, 0.2f)},
        {"place, right of the sector", 2, 0.25f, 0.25f, 0.5f, 0.5f, 0, 0, 1, Vector(0.8f, 0.5f, 0), false, Vector()},
        {"place, above the sector", 2, 0.25f, 0.25f, 0.5f, 0.5f, 0, 0, 1, Vector(0.5f, 0.8f, 0), false, Vector()},
        {"place, tile u", 2, 0.25f, 0.25f, 0.5f, 0.5f, 0, 1, 1, Vector(3.5f, 0.5f, 0), true, Vector(0.5f, 0.5f, 0)},
        {"place, no tiling", 2, 0.25f, 0.25f, 0.5f, 0.5f, 0, 0, 1, Vector(3.5f, 0.5f, 0), false, Vector()},
        // Full-size sector: the jitter moves nothing, the corner stays (u, v) in every tile.
        {"jitter on a full sector", 2, 0, 0, 1, 1, 1, 1, 1, Vector(5.3f, 0.4f, 0), true, Vector(0.3f, 0.4f, 0)},
        // A zero width or height, or coordinates that name no tile, give no valid point.
        {"place, zero width", 2, 0.25f, 0, 0, 1, 0, 0, 1, Vector(0.25f, 0.5f, 0), false, Vector()},
        {"crop, zero height", 1, 0, 0, 1, 0, 0, 0, 1, Vector(0.25f, 0.5f, 0), false, Vector()},
        {"place, beyond the tile range", 2, 0, 0, 1, 1, 0, 1, 1, Vector(1e20f, 0.5f, 0), false, Vector()},
    };
    for (const PlacementCase& c : cases) {
        MappedScene m;
        m.scene.setInt(m.tex, "placement_type", c.placement);
        m.scene.setFloat(m.tex, "u", c.u);
        m.scene.setFloat(m.tex, "v", c.v);
        m.scene.setFloat(m.tex, "w", c.w);
        m.scene.setFloat(m.tex, "h", c.h);
        m.scene.setFloat(m.tex, "jitter", c.jitter);
        m.scene.setInt(m.tex, "tile_u", c.tileU);
        m.scene.setInt(m.tex, "wrap", c.wrap);
        m.scene.begin();
        Vector uvw;
        const bool valid = m.uvwAt(c.raw, uvw);
        EXPECT_EQ(valid, c.valid) << c.name;
        if (!valid || !c.valid) continue;
        // Tiling subtracts in single precision (5.3 - 5 is 0.3000002).
        EXPECT_NEAR(uvw.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(uvw.y, c.expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(uvw.z, c.expected.z, 1e-6f) << c.name;
    }
}

// The tile that picks the jitter is taken before tiling: x = 1.3 is tile 1 with or without
// "tile_u"; only the coordinate differs (0.3 with tiling, 1.3 without, outside the sector).
TEST(MappedTexture, JitterUsesTheTileBeforeTiling) {
    for (int tileU = 0; tileU < 2; tileU++) {
        MappedScene m;
        m.scene.setInt(m.tex, "placement_type", 2);
        m.scene.setFloat(m.tex, "w", 0.5f);
        m.scene.setFloat(m.tex, "h", 0.5f);
        m.scene.setFloat(m.tex, "jitter", 1.0f);
        m.scene.setInt(m.tex, "tile_u", tileU);
        m.scene.begin();
        Vector uvw;
        const bool valid = m.uvwAt(Vector(1.3f, 0.6f, 0.0f), uvw);
        if (!tileU) {
            EXPECT_FALSE(valid);
            continue;
        }
        ASSERT_TRUE(valid);
        const TileJitter j = getTileJitter(1, 0);
        const float ju = 0.5f * 1.0f * j.r1, jv = 1.0f * 0.5f * j.r2;
        EXPECT_NEAR(uvw.x, (0.3f - ju) * 2.0f, 1e-6f);
        EXPECT_NEAR(uvw.y, (0.6f - (1.0f - jv - 0.5f)) * 2.0f, 1e-6f);
    }
}

// The extent follows the placement: crop scales it by the sector size, place by its inverse.
TEST(MappedTexture, ExtentThroughPlacementAndFiltering) {
    MappedScene m;
    m.scene.setInt(m.tex, "placement_type", 1);
    m.scene.setFloat(m.tex, "w", 0.5f);
    m.scene.setFloat(m.tex, "h", 0.25f);
    m.scene.begin();
    Vector uvw, duvw;
    ASSERT_TRUE(m.uvwAt(Vector(0.5f, 0.5f, 0.0f), uvw, &duvw));
    EXPECT_FLOAT_EQ(duvw.x, 0.05f);
    EXPECT_FLOAT_EQ(duvw.y, 0.05f);

    // Filtering asks the texture's filtered lookup with the extent (the fixture returns it).
    QuilContext rc = m.scene.context();
    rc.shadePointF = Vector(0.5f, 0.5f, 0.0f);
    rc.dPdx = Vector(0.1f, 0.0f, 0.0f);
    rc.dPdy = Vector(0.0f, 0.2f, 0.0f);
    rc.filterTextures = 1;
    const AColor c = colorOf(m.tex)->getTexColor(rc);
    EXPECT_FLOAT_EQ(c.color.r, 0.05f);
    EXPECT_FLOAT_EQ(c.color.g, 0.05f);
    EXPECT_FLOAT_EQ(c.alpha, 2.0f);
}

TEST(MappedTexture, UVNoiseOctaves) {
    struct Case {
        float levels, amount, phase;
        int animate;
    } cases[] = {{1.5f, 2.0f, 0.0f, 0}, {1.0f, 1.0f, 0.7f, 1}, {2.25f, 3.0f, 0.7f, 0}, {0.5f, 1.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        MappedScene m;
        m.scene.setInt(m.tex, "uv_noise_on", 1);
        m.scene.setInt(m.tex, "uv_noise_animate", c.animate);
        m.scene.setFloat(m.tex, "uv_noise_levels", c.levels);
        m.scene.setFloat(m.tex, "uv_noise_amount", c.amount);
        m.scene.setFloat(m.tex, "un_noise_phase", c.phase);
        m.scene.setFloat(m.tex, "uv_noise_size", 0.5f);
        m.scene.begin();

        // The octave sum: full octaves scaled by the amount, then a last fractional octave
        // that is not.
        PerlinNoise noise;
        NoiseParams params;
        params.frequency1 = 1.0f / 0.5f;
        const float phase = c.animate ? c.phase : 0.0f;
        auto sum = [&](float coord) {
            float s = 0.0f, k = 1.0f, levels = c.levels;
            for (; levels >= 1.0f; levels -= 1.0f, k *= 2.0f)
                s += float(noise.noise(params, 0.0, coord * k, phase * k)) * c.amount / k;
            if (levels > 0.0f) s += levels * float(noise.noise(params, 0.0, coord * k, phase * k)) / k;
            return s;
        };
        const Vector raw(0.3f, 0.6f, 0.1f);
        Vector expected = raw;
        expected.x += std::fabs(sum(expected.y) / 25.0f);
        expected.y += std::fabs(sum(expected.x) / 25.0f);

        Vector uvw;
        ASSERT_TRUE(m.uvwAt(raw, uvw));
        EXPECT_FLOAT_EQ(uvw.x, expected.x) << c.levels;
        EXPECT_FLOAT_EQ(uvw.y, expected.y) << c.levels;
        EXPECT_EQ(uvw.z, raw.z);
        EXPECT_GT(uvw.x, raw.x);
    }
}

TEST(MappedTexture, UVNoiseOnlyMovesUpAndWrapsAboveOne) {
    MappedScene m;
    m.scene.setInt(m.tex, "uv_noise_on", 1);
    m.scene.setFloat(m.tex, "uv_noise_amount", 200.0f);
    m.scene.setFloat(m.tex, "uv_noise_levels", 3.0f);
    m.scene.begin();
    int wrapped = 0;
    for (int i = 0; i < 200; i++) {
        const Vector raw(-0.5f + 0.005f * i, -0.37f + 0.007f * i, 0.0f);
        Vector uvw;
        ASSERT_TRUE(m.uvwAt(raw, uvw));
        // Coordinates of 1 or less are never wrapped, so a point that stayed there moved up.
        if (uvw.x >= raw.x) EXPECT_LE(uvw.x - raw.x, 8.0f);
        else {
            EXPECT_GE(uvw.x, 0.0f);
            EXPECT_LT(uvw.x, 1.0f);
            wrapped++;
        }
        EXPECT_TRUE(uvw.y >= raw.y || (uvw.y >= 0.0f && uvw.y < 1.0f));
    }
    EXPECT_GT(wrapped, 0);
}

// "uv_noise_size" 0 makes the noise frequency infinite: the noise is then 0 and the point
// keeps its coordinates, finite.
TEST(MappedTexture, ZeroNoiseSizeLeavesCoordinatesFinite) {
    MappedScene m;
    m.scene.setInt(m.tex, "uv_noise_on", 1);
    m.scene.setFloat(m.tex, "uv_noise_size", 0.0f);
    m.scene.begin();
    Vector uvw;
    ASSERT_TRUE(m.uvwAt(Vector(0.3f, 0.6f, 0.0f), uvw));
    EXPECT_EQ(uvw, Vector(0.3f, 0.6f, 0.0f));
}

TEST(MappedTexture, MissingGeneratorWarnsAndGivesTheNoUVWColour) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureMapped");
    Plugin* notAGenerator = scene.create("TexFixtureCommon");
    Plugin* wrongTex = scene.create("TexFixtureMapped");
    scene.setInt(tex, "use_3d_mapping", 0);
    scene.setInt(wrongTex, "use_3d_mapping", 0);
    // A colour texture answers the generators' interface ID too; it is not taken for one.
    scene.connect(wrongTex, "uvwgen", notAGenerator);
    scene.begin();

    int warnings = 0;
    for (const ProgressCallback::Message& m : scene.renderer().log.getMessages()) {
        if (m.level != ProgressCallback::Warning) continue;
        EXPECT_EQ(m.text, std::string("[CommonMappedTexture] No uvw generator specified.\n"));
        warnings++;
    }
    EXPECT_EQ(warnings, 2);
    for (Plugin* p : {tex, wrongTex}) {
        QuilContext rc = scene.context();
        const AColor c = colorOf(p)->getTexColor(rc);
        EXPECT_EQ(c.color, Color(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(c.alpha, 1.0f);
        EXPECT_EQ(probeOf(p)->rawEvaluations(), 0);
    }
    EXPECT_EQ(probeOf(notAGenerator)->rawEvaluations(), 0);
}

class ShiftedObjectSpace : public ObjectShadeInstance {
public:
    PluginBase* getPlugin() override { return nullptr; }
    Vector getObjectPoint(QuilContext& rc) override { return Vector(); }
    Vector worldToObjectVector(QuilContext& rc, const Vector& v) override { return v; }
    Vector worldToObjectPoint(QuilContext& rc, const Vector& p) override { return p - Vector(10.0f, 0.0f, 0.0f); }
    Vector objectToWorldVector(QuilContext& rc, const Vector& v) override { return v; }
    Vector objectToWorldPoint(QuilContext& rc, const Vector& p) override { return p + Vector(10.0f, 0.0f, 0.0f); }
    Vector getVelocity(QuilContext& rc) override { return Vector(); }
    TracePoint getWorldPoint(QuilContext& rc) override { return rc.shadePoint; }
};

TEST(MappedTexture, ThreeDimensionalMappingSources) {
    TextureTestScene scene;
    Plugin* tex = scene.create("TexFixtureMapped");  // "use_3d_mapping" defaults to on
    scene.begin();
    ShiftedObjectSpace objectSpace;
    PluginBase instance;
    instance.addInterface(&objectSpace, 0);

    QuilContext rc = scene.context();
    rc.shadePointF = Vector(0.1f, 0.2f, 0.3f);
    rc.shadePoint = TracePoint(10.5, 0.25, 0.125);
    Vector uvw, duvw;
    bool valid = false;
    asMapped(tex)->computeUVW(rc, uvw, duvw, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(uvw, Vector(0.1f, 0.2f, 0.3f));  // a lookup by direction
    EXPECT_EQ(duvw, Vector());                  // no generator, no extent

    rc.hitKind = 2;
    asMapped(tex)->computeUVW(rc, uvw, duvw, &valid);
    EXPECT_EQ(uvw, Vector(10.5f, 0.25f, 0.125f));
    rc.shadeInstance = &instance;
    asMapped(tex)->computeUVW(rc, uvw, duvw, &valid);
    EXPECT_EQ(uvw, Vector(0.5f, 0.25f, 0.125f));
}

// Colour and every output at one shading point: one raw texture evaluation, one raw
// generator evaluation.
TEST(MappedTexture, OneEvaluationServesAllOutputs) {
    MappedScene m;
    m.scene.begin();
    QuilContext rc = m.scene.context();
    rc.shadePointF = Vector(0.2f, 0.4f, 0.6f);
    const AColor c = colorOf(m.tex)->getTexColor(rc);
    EXPECT_EQ(c.color, Color(0.2f, 0.4f, 0.6f));
    static_cast<TextureInterface*>(outputOf(m.tex, "out_transparency"))->getTexColor(rc);
    static_cast<TextureFloatInterface*>(outputOf(m.tex, "out_alpha"))->getTexFloat(rc);
    static_cast<TextureFloatInterface*>(outputOf(m.tex, "out_intensity"))->getTexFloat(rc);
    EXPECT_EQ(probeOf(m.tex)->rawEvaluations(), 1);
    EXPECT_EQ(probeOf(m.gen)->rawEvaluations(), 1);
}

struct BumpCase {
    const char* name;
    Matrix basis;
    Vector expected;
};

// The colour of the fixture is its UVW, so the intensity gradient in UVW space is 1/3 per
// unit in u and v: the finite difference gives (-0.01/3, -0.01/3, 0) whatever the extent.
TEST(MappedTexture, BumpThroughTheGeneratorBasis) {
    const float g = -0.01f / 3.0f;
    const BumpCase cases[] = {
        {"identity", Matrix(1.0f), Vector(g, g, 0.0f)},
        {"scaled axes are normalised", Matrix(Vector(2, 0, 0), Vector(0, 4, 0), Vector(0, 0, 1)), Vector(g, g, 0.0f)},
        // u grows along world y, v against world x: the gradient turns with the inverse basis.
        {"rotated", Matrix(Vector(0, 2, 0), Vector(-3, 0, 0), Vector(0, 0, 1)), Vector(g, -g, 0.0f)},
        {"singular", Matrix(Vector(1, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1)), Vector(0.0f, 0.0f, 0.0f)},
    };
    for (const BumpCase& c : cases) {
        MappedScene m;
        m.scene.set(m.gen, "base_basis", ParamItem::fromMatrix(c.basis));
        m.scene.begin();
        QuilContext rc = m.scene.context();
        rc.shadePointF = Vector(0.2f, 0.4f, 0.6f);
        rc.dPdx = Vector(0.1f, 0.0f, 0.0f);
        rc.dPdy = Vector(0.0f, 0.2f, 0.0f);
        const Vector b = colorOf(m.tex)->getTexBumpVector(rc);
        EXPECT_NEAR(b.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(b.y, c.expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(b.z, c.expected.z, 1e-6f) << c.name;
    }
}

// What one shading point shows: colour, two outputs read through the cache, the bump vector.
struct PointResult {
    AColor color;
    float intensity, alpha;
    Vector bump;
};

// Every thread evaluates the same points with its own thread index (so its own cache tables
// of texture and generator, which grow while the others read and write theirs), through the
// shared noise, jitter and placement; each must see exactly what one thread saw alone.
TEST(MappedTexture, ConcurrentThreadsMatchOneThread) {
    const int threads = 4, points = 300;
    TextureTestScene scene(threads);
    Plugin* tex = scene.create("TexFixtureMapped");
    Plugin* gen = scene.create("UVWGenFixture");
    scene.setInt(tex, "use_3d_mapping", 0);
    scene.connect(tex, "uvwgen", gen);
    scene.setInt(tex, "placement_type", 2);
    scene.setFloat(tex, "w", 0.8f);
    scene.setFloat(tex, "h", 0.7f);
    scene.setFloat(tex, "jitter", 1.0f);
    scene.setInt(tex, "tile_u", 1);
    scene.setInt(tex, "tile_v", 1);
    scene.setInt(tex, "uv_noise_on", 1);
    scene.setFloat(tex, "uv_noise_levels", 2.5f);
    scene.setInt(gen, "wrap_mode", 1);
    scene.set(gen, "base_basis", ParamItem::fromMatrix(Matrix(Vector(2, 0, 0), Vector(0, 3, 0), Vector(0, 0, 1))));
    scene.begin();

    TextureInterface* color = colorOf(tex);
    auto* intensity = static_cast<TextureFloatInterface*>(outputOf(tex, "out_intensity"));
    auto* alpha = static_cast<TextureFloatInterface*>(outputOf(tex, "out_alpha"));
    auto evaluate = [&](int thread, uint32_t stamp, int i) {
        QuilContext rc;
        rc.threadIndex = thread;
        rc.shadeIndex = i % 7;  // several cache slots, so each thread's tables grow
        rc.shadeStamp = stamp;
        rc.shadePointF = Vector(-2.0f + 0.013f * i, 3.0f - 0.021f * i, 0.5f);
        rc.dPdx = Vector(0.01f, 0.0f, 0.0f);
        rc.dPdy = Vector(0.0f, 0.02f, 0.0f);
        PointResult r;
        r.color = color->getTexColor(rc);
        r.intensity = intensity->getTexFloat(rc);
        r.alpha = alpha->getTexFloat(rc);
        r.bump = color->getTexBumpVector(rc);
        return r;
    };

    std::vector<PointResult> reference(points);
    probeOf(tex)->resetEvaluations();
    probeOf(gen)->resetEvaluations();
    for (int i = 0; i < points; i++) reference[i] = evaluate(0, uint32_t(1 + i), i);
    const int texEvaluations = probeOf(tex)->rawEvaluations();
    const int genEvaluations = probeOf(gen)->rawEvaluations();
    // Some points fall outside the placed sectors and show the "nouvw_color" grey.
    int outside = 0;
    for (const PointResult& r : reference) outside += r.color.color == Color(0.5f, 0.5f, 0.5f);
    ASSERT_GT(outside, 0);
    ASSERT_LT(outside, points);

    std::vector<std::vector<PointResult>> seen(threads, std::vector<PointResult>(points));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            // Fresh stamps: nothing that the reference run left in thread 0's tables answers.
            // Each thread starts elsewhere, so that at any moment they shade different points.
            for (int k = 0; k < points; k++) {
                const int i = (k + t * points / threads) % points;
                seen[t][i] = evaluate(t, uint32_t(10000 + i), i);
            }
        });
    }
    for (std::thread& w : workers) w.join();

    for (int t = 0; t < threads; t++) {
        for (int i = 0; i < points; i++) {
            const PointResult& a = seen[t][i];
            const PointResult& b = reference[i];
            ASSERT_EQ(a.color.color, b.color.color) << "thread " << t << ", point " << i;
            ASSERT_EQ(a.color.alpha, b.color.alpha) << "thread " << t << ", point " << i;
            ASSERT_EQ(a.intensity, b.intensity) << "thread " << t << ", point " << i;
            ASSERT_EQ(a.alpha, b.alpha) << "thread " << t << ", point " << i;
            ASSERT_EQ(a.bump, b.bump) << "thread " << t << ", point " << i;
        }
    }
    // Each thread did the work of the single-thread run, no more: its caches answered its
    // repeated reads at a point and no other thread's entries were taken for its own.
    EXPECT_EQ(probeOf(tex)->rawEvaluations(), texEvaluations * (threads + 1));
    EXPECT_EQ(probeOf(gen)->rawEvaluations(), genEvaluations * (threads + 1));
}

TEST(MappedTexture, FiniteDifferenceWithoutExtentIsUndivided) {
    MappedScene m;
    m.scene.begin();
    QuilContext rc = m.scene.context();
    const Vector g = asMapped(m.tex)->computeBumpGradient(rc, Vector(0.2f, 0.4f, 0.6f), Vector(0.0f, 0.3f, 0.0f));
    EXPECT_EQ(g.x, 0.0f);
    EXPECT_NEAR(g.y, -0.01f / 3.0f, 1e-6f);
}

}  // namespace
