// BRDFSSS2Complex through a whole render on eight threads, as the renderer drives it: render
// and frame begin, the pre-pass (contexts of ray type 3 fill the core's map through the
// subsurface layer), the map made ready, then the final render, in which every thread takes
// layered BSDFs from its own pool, lights them through the core's manager, shades them and
// writes their channels.
#include <cmath>
#include <thread>
#include <vector>

#include "SSSComplexScene.h"
#include "core/tests/material/MaterialTestDoubles.h"

namespace {

using namespace QUtils;
using quiltest::ComplexMaterial;

constexpr int threads = 8, hitsPerThread = 100;

// Shades one hit at x on the plane z = 0 on the thread: the light manager's direct light
// through the BRDF, then the BSDF's shading. Returns the light total of its subsurface layer.
Color shadeHit(ComplexMaterial& m, int thread, float x, int rayType) {
    QuilContext& sc = m.context(thread);
    quiltest::cameraHit(sc);
    sc.rayType = rayType;
    sc.shadePoint = TracePoint(x, 0.0, 0.0);
    sc.shadePointF = Vector(x, 0.0f, 0.0f);
    sc.rayOrigin = TracePoint(x, -6.0, 8.0);
    BSDFSampler* bsdf = m.bsdfs->newBSDF(sc, 0);
    if (!bsdf) return Color(-1.0f, -1.0f, -1.0f);
    BRDFSampler* brdf = bsdf->getBRDF(0);
    Color total;
    if (brdf) {
        m.lights.eval(sc, *brdf);
        bsdf->traceBSDFForward(sc, 1);
        total = static_cast<FastSSS2ComplexBSDF*>(bsdf)->sss.lightTotal;
    }
    m.bsdfs->deleteBSDF(sc, bsdf);
    return total;
}

bool finiteAndNonNegative(const Color& c) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(c[i]) || c[i] < 0.0f) return false;
    return true;
}

TEST(SSSComplexRender, EightThreadsPrepassAndFinalRender) {
    FixedRenderChannel channel(30);
    ComplexMaterial m(threads);
    m.set("channels", ParamItem::list({ParamItem::fromPlugin(&channel)}));
    m.set("trace_reflections", ParamItem::fromBool(true));
    m.set("diffuse_amount", ParamItem::fromFloat(0.3f));
    m.lights.addLight({Vector(0.0f, 0.6f, 0.8f), Color(1.0f, 1.0f, 1.0f), Color(1.0f, 1.0f, 1.0f), 1e18f, 3});
    ListTraceScript sky;
    TraceAnswer answer;
    answer.color = Color(0.2f, 0.3f, 0.4f);
    sky.answers = {answer};
    m.begin();
    m.registry.createMaps();
    auto* map = static_cast<DefaultIrradianceMap*>(m.registry.getMap(0));
    ASSERT_NE(map, nullptr);

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&m, t] {
            for (int i = 0; i < hitsPerThread; ++i) shadeHit(m, t, 0.002f * float(t * hitsPerThread + i), 3);
        });
    for (std::thread& w : workers) w.join();
    workers.clear();
    EXPECT_EQ(map->getNumSamples(), threads * hitsPerThread);
    m.registry.mapsReady();
    ASSERT_NE(m.complex().getPrepass().lightMap.illumination.getRoot(), nullptr);

    struct ThreadRecord {
        ListChannelWriter writer;
        std::vector<Color> results, totals;
    } records[threads];
    for (int t = 0; t < threads; ++t) {
        m.context(t).channelWriter = &records[t].writer;
        m.context(t).traceScript = &sky;
    }
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&m, &records, t] {
            for (int i = 0; i < hitsPerThread; ++i) {
                const Color total = shadeHit(m, t, 0.002f * float(t * hitsPerThread + i) + 0.001f, 0);
                records[t].totals.push_back(total);
                records[t].results.push_back(m.context(t).mtlResult.color);
            }
        });
    for (std::thread& w : workers) w.join();

    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        m.context(t).channelWriter = nullptr;
        m.context(t).traceScript = nullptr;
        const ThreadRecord& r = records[t];
        ASSERT_EQ(r.results.size(), size_t(hitsPerThread));
        int channel107 = 0, channel133 = 0;
        for (const auto& write : r.writer.writes) {
            EXPECT_TRUE(std::isfinite(write.second.r) && std::isfinite(write.second.g) && std::isfinite(write.second.b));
            if (write.first == 107) {
                EXPECT_EQ(write.second, Color() - r.totals[size_t(channel107)]);
                ++channel107;
            }
            if (write.first == 133) ++channel133;
        }
        EXPECT_EQ(channel107, hitsPerThread);
        EXPECT_GE(channel133, hitsPerThread);
        for (int i = 0; i < hitsPerThread; ++i) {
            EXPECT_TRUE(finiteAndNonNegative(r.results[size_t(i)])) << i;
            EXPECT_GT(r.results[size_t(i)].r, 0.0f) << i;
            EXPECT_GT(r.totals[size_t(i)].r, 0.0f) << i;
        }
    }
    // Every thread took its samplers from its own pool and gave them back.
    for (int t = 0; t < threads; ++t) EXPECT_EQ(m.complex().samplerPools().pool(t)->objectsInUse(), 0) << t;
}

}  // namespace
