// The pre-pass light map: the tree over synthetic samples (sums, centroids, cells, coincident
// samples), lookups against a brute-force dipole sum, and the pre-pass as the renderer runs
// it: contexts of ray type 3 fill the core's map through the material's sampler, the tree is
// built once the map is ready, and the final render reads it, from one and from eight threads.
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "SSSScene.h"
#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/sss/IlluminationMap.h"
#include "qutils/IrradianceSample.h"

namespace {

using namespace QUtils;
using quiltest::SSSMaterial;

// A core map that holds the records a test gives it.
class RecordMap : public IrradianceMap {
public:
    int init(int, const IrradianceMapSettings*, int) override { return 1; }
    Color lookup(QuilContext&, IrradianceSampler&, float, const Color&, int) override { return Color(); }
    void enumSamples(EnumIrradianceSamplesCallback& callback) override {
        for (IrradianceSampleRecord& r : records)
            if (!callback.addSample(&r)) return;
    }
    int getNumSamples() override { return int(records.size()); }
    void finish(int) override {}
    void add(const Vector& p, const Color& irradiance) {
        IrradianceSampleRecord r = {};
        r.point = p;
        r.packedIrradiance = encodeIrradiance(irradiance);
        records.push_back(r);
    }
    std::vector<IrradianceSampleRecord> records;
};

// Dipole coefficients, the same in every channel but for the albedo.
struct Coefficients {
    float sigmaTr[3] = {20.0f, 20.0f, 20.0f}, zr[3] = {0.02f, 0.02f, 0.02f}, zv[3] = {0.1f, 0.1f, 0.1f},
          albedo[3] = {0.9f, 0.8f, 0.7f};
    DipoleCoefficients view() const { return {sigmaTr, zr, zv, albedo}; }
};

// The dipole profile written out for the test.
double profile(double d2, double sigmaTr, double zr, double zv, double albedo) {
    const double dr = std::sqrt(zr * zr + d2), dv = std::sqrt(zv * zv + d2);
    const double r = albedo / 4.0 *
                     (zr * (sigmaTr * dr + 1.0) * std::exp(-sigmaTr * dr) / (dr * dr * dr) +
                      zv * (sigmaTr * dv + 1.0) * std::exp(-sigmaTr * dv) / (dv * dv * dv));
    return r > 0.0 ? r : 0.0;
}

// sum irradiance R / sum R over every sample, per channel.
Color bruteForce(const RecordMap& map, const Vector& P, const Coefficients& k) {
    Color result;
    for (int c = 0; c < 3; ++c) {
        double e = 0.0, w = 0.0;
        for (const IrradianceSampleRecord& r : map.records) {
            const double d2 = (r.point - P).lengthSqr();
            const double R = profile(d2, k.sigmaTr[c], k.zr[c], k.zv[c], k.albedo[c]);
            e += decodeIrradiance(r.packedIrradiance)[c] * R;
            w += R;
        }
        result[c] = float(w > 1e-6 ? e / w : e);
    }
    return result;
}

Color lookup(const IlluminationMap& tree, const Vector& P, const Coefficients& k) {
    Color E, W;
    tree.evalTree(tree.getRoot(), P, E, W, k.view());
    for (int c = 0; c < 3; ++c)
        if (W[c] > 1e-6f) E[c] /= W[c];
    return E;
}

RecordMap randomSamples(int n, unsigned seed) {
    RecordMap map;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        map.add(Vector(unit(random), unit(random), 0.1f * unit(random)),
                Color(unit(random), unit(random) * 2.0f, unit(random) * 0.5f));
    return map;
}

// Checks sums, centroids and cells below node; returns the number of leaves.
int checkNode(const IlluminationNode* node, int depth, int& maxDepth) {
    maxDepth = std::max(maxDepth, depth);
    if (node->isLeaf()) {
        EXPECT_EQ(node->right, nullptr);
        return 1;
    }
    const IlluminationNode *l = node->left, *r = node->right;
    EXPECT_EQ(node->count, l->count + r->count);
    EXPECT_NEAR(node->weight, l->weight + r->weight, 1e-4f * node->weight);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(node->irradianceSum[c], l->irradianceSum[c] + r->irradianceSum[c], 1e-4f * node->count);
        EXPECT_NEAR(node->positionSum[c], l->positionSum[c] + r->positionSum[c], 1e-4f * node->count);
    }
    // The children split the cell in halves on one axis.
    int split = 0;
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(l->boxMin[a], node->boxMin[a]);
        EXPECT_EQ(r->boxMax[a], node->boxMax[a]);
        if (l->boxMax[a] != node->boxMax[a]) {
            ++split;
            EXPECT_EQ(l->boxMax[a], r->boxMin[a]);
            EXPECT_FLOAT_EQ(l->boxMax[a], (node->boxMin[a] + node->boxMax[a]) * 0.5f);
        }
    }
    EXPECT_EQ(split, 1);
    return checkNode(l, depth + 1, maxDepth) + checkNode(r, depth + 1, maxDepth);
}

TEST(IlluminationMap, TreeSumsCentroidsAndCells) {
    RecordMap map = randomSamples(777, 5);
    IlluminationMap tree;
    tree.build(map, 1.0f);
    const IlluminationNode* root = tree.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->count, 777);
    double weight = 0.0, centroid[3] = {0, 0, 0}, irradiance[3] = {0, 0, 0};
    Vector lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
    for (const IrradianceSampleRecord& r : map.records) {
        const Color c = decodeIrradiance(r.packedIrradiance);
        const double w = (c.r + c.g + c.b) / 3.0 + 0.001;
        weight += w;
        for (int a = 0; a < 3; ++a) {
            centroid[a] += w * r.point[a];
            irradiance[a] += c[a];
            lo[a] = std::min(lo[a], r.point[a]);
            hi[a] = std::max(hi[a], r.point[a]);
        }
    }
    EXPECT_NEAR(root->weight, weight, 1e-4 * weight);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(root->positionSum[a] / root->weight, centroid[a] / weight, 1e-4) << a;
        EXPECT_NEAR(root->irradianceSum[a], irradiance[a], 1e-4 * irradiance[a]) << a;
        EXPECT_EQ(root->boxMin[a], lo[a]);
        EXPECT_EQ(root->boxMax[a], hi[a]);
    }
    int maxDepth = 0;
    EXPECT_EQ(checkNode(root, 0, maxDepth), 777);
    EXPECT_LT(maxDepth, 40);
    EXPECT_EQ(tree.getNumNodes(), 2u * 777u - 1u);
}

// Same shape, cells, sums and counts, bit for bit.
void expectSameTree(const IlluminationNode* a, const IlluminationNode* b) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_EQ(std::memcmp(&a->positionSum, &b->positionSum, sizeof a->positionSum), 0);
    EXPECT_EQ(std::memcmp(&a->irradianceSum, &b->irradianceSum, sizeof a->irradianceSum), 0);
    EXPECT_EQ(std::memcmp(&a->boxMin, &b->boxMin, sizeof a->boxMin), 0);
    EXPECT_EQ(std::memcmp(&a->boxMax, &b->boxMax, sizeof a->boxMax), 0);
    EXPECT_EQ(a->count, b->count);
    EXPECT_EQ(a->weight, b->weight);
    expectSameTree(a->left, b->left);
    expectSameTree(a->right, b->right);
}

// A rebuild may get memory that earlier trees filled: the new tree must not depend on it.
TEST(IlluminationMap, RebuildsEqualAFreshBuild) {
    RecordMap map = randomSamples(3000, 2), other = randomSamples(50, 4);
    IlluminationMap fresh, rebuilt;
    fresh.build(map, 1.0f);
    rebuilt.build(map, 1.0f);
    rebuilt.build(other, 1.0f);
    EXPECT_EQ(rebuilt.getNumNodes(), 2u * 50u - 1u);
    rebuilt.build(map, 1.0f);
    EXPECT_EQ(rebuilt.getNumNodes(), fresh.getNumNodes());
    expectSameTree(fresh.getRoot(), rebuilt.getRoot());
}

TEST(IlluminationMap, NoSampleNoTreeAndOneSampleARootLeaf) {
    RecordMap map;
    IlluminationMap tree;
    tree.build(map, 1.0f);
    EXPECT_EQ(tree.getRoot(), nullptr);
    Coefficients k;
    EXPECT_EQ(lookup(tree, Vector(), k), Color());

    map.add(Vector(0.5f, 0.5f, 0.0f), Color(1.0f, 0.5f, 0.25f));
    tree.build(map, 1.0f);
    ASSERT_NE(tree.getRoot(), nullptr);
    EXPECT_TRUE(tree.getRoot()->isLeaf());
    EXPECT_EQ(tree.getRoot()->count, 1);
    for (const Vector& P : {Vector(0.5f, 0.5f, 0.0f), Vector(0.6f, 0.5f, 0.0f)})
        quiltest::expectColorNear(lookup(tree, P, k), Color(1.0f, 0.5f, 0.25f), 1e-6f, "the one sample");
    // Too far for any weight: the raw sum, nearly 0.
    quiltest::expectColorNear(lookup(tree, Vector(5.0f, 5.0f, 5.0f), k), Color(), 1e-6f, "no weight");
}

// Coincident samples make one leaf with all their sums; samples one float step apart, whose
// cell cannot be halved, too. Neither deepens the tree by their number.
TEST(IlluminationMap, CoincidentSamplesStayShallow) {
    const Vector at(0.25f, 0.5f, 0.75f);
    for (int variant = 0; variant < 2; ++variant) {
        RecordMap map;
        map.add(Vector(0.0f, 0.0f, 0.0f), Color(1.0f, 1.0f, 1.0f));
        for (int i = 0; i < 10000; ++i) {
            const float x = variant && (i & 1) ? std::nextafter(at.x, 1.0f) : at.x;
            map.add(Vector(x, at.y, at.z), Color(0.5f, 0.25f, 2.0f));
        }
        IlluminationMap tree;
        tree.build(map, 1.0f);
        int maxDepth = 0;
        checkNode(tree.getRoot(), 0, maxDepth);
        EXPECT_LT(maxDepth, 200) << variant;
        EXPECT_EQ(tree.getRoot()->count, 10001);
        EXPECT_NEAR(tree.getRoot()->irradianceSum.b, 1.0f + 20000.0f, 0.5f);
        Coefficients k;
        for (const Vector& P : {at, Vector(0.3f, 0.5f, 0.75f)})
            quiltest::expectColorNear(lookup(tree, P, k), bruteForce(map, P, k), 1e-3f, "coincident");
    }
}

TEST(IlluminationMap, VeryHighAccuracyEqualsTheBruteForceSum) {
    RecordMap map = randomSamples(500, 11);
    IlluminationMap tree;
    tree.build(map, 1e30f);
    Coefficients k;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 20; ++i) {
        const Vector P(unit(random), unit(random), 0.0f);
        const Color want = bruteForce(map, P, k);
        quiltest::expectColorNear(lookup(tree, P, k), want, 2e-4f * (want.g + 1.0f), "brute force");
    }
    // On a sample (d = 0) the profile stays finite.
    const Color on = lookup(tree, map.records[7].point, k);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(on[c]));
}

// A smooth irradiance field on a 64 x 64 grid: accuracy 1.0 stays within 1% of the full sum.
TEST(IlluminationMap, AccuracyOneIsCloseOnASmoothField) {
    RecordMap map;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float fx = x / 63.0f, fy = y / 63.0f;
            map.add(Vector(fx, fy, 0.0f), Color(1.0f + 0.5f * std::sin(3.0f * fx), 1.0f + fy, 2.0f - fx * fy));
        }
    IlluminationMap tree;
    tree.build(map, 1.0f);
    Coefficients k;
    k.sigmaTr[0] = k.sigmaTr[1] = k.sigmaTr[2] = 5.0f;
    for (const Vector& P : {Vector(0.5f, 0.5f, 0.0f), Vector(0.1f, 0.8f, 0.0f), Vector(0.93f, 0.21f, 0.0f)}) {
        const Color want = bruteForce(map, P, k), got = lookup(tree, P, k);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 0.01f * want[c]) << c;
    }
}

TEST(IlluminationMap, ProfileWithoutSourceDepthIsZero) {
    EXPECT_EQ(dipoleProfile(0.0f, 0.0f, 0.0f, 0.0f, 0.9f), 0.0f);
    EXPECT_EQ(dipoleProfile(0.0f, 5.0f, 0.0f, 0.0f, 0.9f), 0.0f);
    EXPECT_EQ(dipoleProfile(0.01f, 5.0f, 0.0f, 0.0f, 0.9f), 0.0f);
    EXPECT_NEAR(dipoleProfile(0.01f, 20.0f, 0.02f, 0.1f, 0.9f), profile(0.01, 20.0, 0.02, 0.1, 0.9), 1e-4);
}

// A pre-pass over a row of hits lit by one light, as the renderer runs it.
struct Prepass {
    explicit Prepass(SSSMaterial& m) : m(m) {}
    // Shades a pre-pass hit at x on the plane z = 0 on thread t.
    void shade(float x, int thread = 0) {
        QuilContext& sc = m.context(thread);
        quiltest::cameraHit(sc);
        sc.rayType = 3;
        sc.shadePoint = TracePoint(x, 0.0, 0.0);
        sc.shadePointF = Vector(x, 0.0f, 0.0f);
        sc.rayOrigin = TracePoint(x, -6.0, 8.0);
        FastSSS2BSDF* s = m.hit(sc);
        s->traceForward(sc, 1);
        m.bsdfs->deleteBSDF(sc, s);
    }
    SSSMaterial& m;
};

TEST(SSSPrepass, FillsTheMapThroughTheSamplerAndBuildsTheTreeOnce) {
    SSSMaterial m;
    m.set("back_scatter", ParamItem::fromBool(false));
    m.set("single_scatter", ParamItem::fromInt(0));
    m.set("diffuse_reflectance", ParamItem::fromAColor(AColor(Color(0.5f, 0.5f, 0.5f), 1.0f)));
    m.addLight(Vector(0.0f, 0.6f, 0.8f), Color(1.0f, 2.0f, 4.0f));
    m.begin();
    m.registry.createMaps();
    auto* map = static_cast<DefaultIrradianceMap*>(m.registry.getMap(0));
    ASSERT_NE(map, nullptr);
    Prepass prepass(m);
    QuilContext& sc = m.context();
    prepass.shade(0.0f);
    // The pre-pass result: (irradiance + diffuse lighting) x rd; the irradiance is light x cos.
    ASSERT_EQ(map->getNumSamples(0), 1);
    FastSSS2BSDF* s = m.hit(sc);
    const float rd = s->rd[0];
    m.release(s);
    quiltest::expectColorNear(sc.mtlResult.color, Color(0.8f, 1.6f, 3.2f) * rd, 1e-5f, "pre-pass result");
    EXPECT_EQ(sc.rayFlags, QuilContext::RAY_CAMERA);
    for (int i = 1; i < 9; ++i) prepass.shade(0.01f * i);
    EXPECT_EQ(map->getNumSamples(0), 9);
    EXPECT_EQ(map->getFinishCalls(), 0);

    m.registry.mapsReady();
    EXPECT_EQ(map->getFinishCalls(), 1);
    EXPECT_EQ(map->getLastFinishCode(), 0x7fff);
    const IlluminationNode* root = m.profile().lightMap.illumination.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->count, 9);
    quiltest::expectColorNear(root->irradianceSum * (1.0f / 9.0f), Color(0.8f, 1.6f, 3.2f), 0.02f, "packed samples");

    // The final render: the map term is the mean irradiance (all samples alike) x rd.
    quiltest::cameraHit(sc);
    sc.rayOrigin = TracePoint(0.04, -6.0, 8.0);
    s = m.hit(sc);
    const Color M = s->lookupMultipleScattering(sc);
    quiltest::expectColorNear(M, Color(0.8f, 1.6f, 3.2f) * rd, 0.02f * rd * 3.2f, "map term");
    QUtils::ListChannelWriter writer;
    sc.channelWriter = &writer;
    s->traceForward(sc, 1);
    sc.channelWriter = nullptr;
    quiltest::expectColorNear(sc.mtlResult.color, M, 1e-6f, "final render: the map term alone");
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[0].first, 133);
    quiltest::expectColorNear(writer.writes[0].second, M, 1e-6f, "channel 133");

    // A back-side hit gets no map term.
    sc.backSide = 1;
    FastSSS2BSDF* back = m.hit(sc);
    back->traceForward(sc, 1);
    EXPECT_EQ(sc.mtlResult.color, Color());
    m.release(back);
    m.release(s);
}

// A point provider of the hit (interface 0xFFFF0001) gives the lookup point.
class FixedPointInstance : public PluginBase, public DefaultQuilShadeInstance {
public:
    explicit FixedPointInstance(const Vector& p) : point(p) { addInterface(static_cast<DefaultQuilShadeInstance*>(this), 0); }
    ~FixedPointInstance() override { removeInterface(static_cast<DefaultQuilShadeInstance*>(this)); }
    PluginBase* getPlugin() override { return this; }
    Vector getBasePoint(QuilContext&, int) override { return point; }
    Vector getBaseShadingNormal(QuilContext&, int) override { return Vector(); }
    Vector getBaseSmoothNormal(QuilContext&, int) override { return Vector(); }
    Vector getBaseGeomNormal(QuilContext&, int) override { return Vector(); }
    Vector point;
};

TEST(SSSPrepass, BackScatterAddsTheExitPointAndThePointProviderLeadsTheLookup) {
    SSSMaterial m;
    m.set("single_scatter", ParamItem::fromInt(0));
    m.addLight(Vector(0.0f, 0.0f, 1.0f), Color(1.0f, 1.0f, 1.0f));
    m.begin();
    m.registry.createMaps();
    auto* map = static_cast<DefaultIrradianceMap*>(m.registry.getMap(0));
    QUtils::ListTraceScript script;
    TraceAnswer exit;
    exit.hitID = 5;
    exit.distance = 2.5;
    exit.backSide = 1;
    exit.normal = Vector(0.0f, 0.0f, -1.0f);  // facing away from the light: no irradiance
    script.answers = {exit};
    QuilContext& sc = m.context();
    sc.traceScript = &script;
    Prepass(m).shade(0.0f);
    sc.traceScript = nullptr;
    ASSERT_EQ(map->getNumSamples(0), 2);
    std::vector<Vector> points;
    struct Collect : EnumIrradianceSamplesCallback {
        std::vector<Vector>* points;
        int addSample(IrradianceSampleRecord* r) override {
            points->push_back(r->point);
            return 1;
        }
    } collect;
    collect.points = &points;
    map->enumSamples(collect);
    // The exit point: 2.5 along the view ray (0, 0.6, -0.8) from the hit.
    EXPECT_EQ(points[0], Vector());
    quiltest::expectColorNear(Color(points[1].x, points[1].y, points[1].z), Color(0.0f, 1.5f, -2.0f), 1e-6f, "exit");

    m.registry.mapsReady();
    quiltest::cameraHit(sc);
    FixedPointInstance provider(Vector(0.0f, 1.5f, -2.0f));
    FastSSS2BSDF* s = m.hit(sc);
    const Color atOrigin = s->lookupMultipleScattering(sc);
    sc.shadeInstance = &provider;
    const Color atExit = s->lookupMultipleScattering(sc);
    sc.shadeInstance = nullptr;
    // Each lookup lies on one sample, 2.5 units (many scatter radii) from the other.
    quiltest::expectColorNear(atOrigin, Color(s->rd[0], s->rd[1], s->rd[2]), 1e-4f, "lit entry sample");
    quiltest::expectColorNear(atExit, Color(), 1e-6f, "unlit exit sample");
    m.release(s);
}

// Eight render threads fill the map at once, then read the tree at once; each reads what one
// thread alone reads.
TEST(SSSPrepass, EightThreadsFillAndReadTheMap) {
    constexpr int threads = 8, hitsPerThread = 200;
    SSSMaterial m(threads);
    m.set("back_scatter", ParamItem::fromBool(false));
    m.addLight(Vector(0.0f, 0.6f, 0.8f), Color(1.0f, 1.0f, 1.0f));
    m.begin();
    m.registry.createMaps();
    auto* map = static_cast<DefaultIrradianceMap*>(m.registry.getMap(0));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&m, t] {
            Prepass prepass(m);
            for (int i = 0; i < hitsPerThread; ++i) prepass.shade(0.001f * float(t * hitsPerThread + i), t);
        });
    for (std::thread& w : workers) w.join();
    workers.clear();
    EXPECT_EQ(map->getNumSamples(), threads * hitsPerThread);
    m.registry.mapsReady();
    EXPECT_EQ(m.profile().lightMap.illumination.getRoot()->count, threads * hitsPerThread);

    auto finalColour = [&m](int t, float x) {
        QuilContext& sc = m.context(t);
        quiltest::cameraHit(sc);
        sc.rayOrigin = TracePoint(x, -6.0, 8.0);
        FastSSS2BSDF* s = m.hit(sc);
        s->traceForward(sc, 1);
        m.bsdfs->deleteBSDF(sc, s);
        return sc.mtlResult.color;
    };
    std::vector<Color> alone;
    for (int i = 0; i < 50; ++i) alone.push_back(finalColour(0, 0.03f * i));
    std::vector<int> mismatches(threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                if (finalColour(t, 0.03f * i) != alone[size_t(i)]) ++mismatches[size_t(t)];
        });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << t;
}

}  // namespace
