// The main material shaded end to end as the core drives it on eight render threads: the
// library loaded through the scene host, render and frame begun, then per hit newBSDF, getBRDF,
// the scripted lights through the light manager, traceBSDFForward and deleteBSDF, for every
// reflection model with opaque, textured-opacity and refractive settings.
#include <cmath>
#include <thread>
#include <vector>

#include "MainMaterialScene.h"
#include "qutils/LightManager.h"

namespace main_material_render_test {

using namespace QUtils;
using quiltest::MainMaterial;

// Each thread shades through its own context and writes to its own record, so this number sizes
// the material, the records and the thread list alike.
constexpr int numThreads = 8;
constexpr int hitsPerThread = 6;

// Each value selects what configure adds to the common glossy Fresnel setup, and which alpha the
// test expects at the end.
enum Setting { opaque, texturedOpacity, refractive };

// NaN already fails the >= 0 comparisons; isfinite is needed to reject positive infinity, which
// would pass them.
bool finiteNonNegative(const Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && c.r >= 0.0f && c.g >= 0.0f &&
           c.b >= 0.0f;
}

bool withinUnit(const Color& c) {
    return finiteNonNegative(c) && c.r <= 1.0f && c.g <= 1.0f && c.b <= 1.0f;
}

// The GI engine integrates with the core's adaptive sampler over the caller's integrand.
class IntegratingGIEngine : public QuilGIEngine {
public:
    // The cache must point to an AdaptiveColorSampler, since the cast is unchecked. Without a
    // cache or a parent context nothing is sampled and the default colour is returned.
    Color getIrradiance(QuilContext& spawned, int numSamples, int, void* cache) override {
        Color total;
        if (cache && spawned.parent)
            adaptiveSample(total, *static_cast<AdaptiveColorSampler*>(cache), *spawned.parent, spawned, numSamples, 0);
        return total;
    }
};

// What one thread collects, one entry per shaded hit. No lock is needed because a thread touches
// only its own record and the main thread reads them after the joins.
struct ThreadRecord {
    ListChannelWriter writer;
    std::vector<Color> lit, results, alphas;
    int shaded = 0;
};

void configure(MainMaterial& m, int brdfType, Setting setting, ConstFloatTexture& opacity) {
    m.set("brdf_type", ParamItem::fromInt(brdfType));
    m.set("diffuse", ParamItem::fromColor(Color(0.5f, 0.4f, 0.3f)));
    m.set("reflect", ParamItem::fromColor(Color(0.6f, 0.6f, 0.6f)));
    m.set("reflect_glossiness", ParamItem::fromFloat(0.8f));
    m.set("reflect_subdivs", ParamItem::fromInt(2));
    m.set("fresnel", ParamItem::fromBool(true));
    if (setting == texturedOpacity) m.set("opacity", ParamItem::fromPlugin(&opacity));
    if (setting == refractive) {
        m.set("refract", ParamItem::fromColor(Color(0.9f, 0.9f, 0.9f)));
        m.set("refract_ior", ParamItem::fromFloat(1.5f));
        m.set("refract_glossiness", ParamItem::fromFloat(0.9f));
        m.set("refract_subdivs", ParamItem::fromInt(2));
        // This makes the alpha depend on what lies behind the surface, which the refractive check
        // at the end relies on.
        m.set("refract_affect_alpha", ParamItem::fromInt(1));
        m.set("refract_affect_shadows", ParamItem::fromBool(true));
    }
}

TEST(MainMaterialRender, EveryModelShadesOnEightThreads) {
    // Each channel is aliased to its own number. The counts checked per hit, six colour writes and
    // one record, add up to these seven.
    const int aliases[] = {102, 103, 118, 119, 120, 121, 131};
    for (int brdfType = 0; brdfType < 4; ++brdfType)
        for (Setting setting : {opaque, texturedOpacity, refractive}) {
            SCOPED_TRACE(::testing::Message() << "brdf_type " << brdfType << ", setting " << setting);
            MainMaterial m(numThreads);
            ConstFloatTexture opacity(0.5f);
            configure(m, brdfType, setting, opacity);
            MaterialSettings settings;
            for (int alias : aliases) settings.setChannelAlias(alias, alias);
            DefaultGlobalLightManager lights;
            lights.misWeights = 1;
            // The finite density 2 makes the weighting switched on above matter for this light,
            // while 1e18 on the next one leaves its weight at practically 1. Flags 3 ask for
            // diffuse (1) and specular (2) light together.
            lights.addLight({normalize(Vector(0.3f, 0.2f, 0.9f)), Color(1.0f, 1.0f, 1.0f), Color(1.0f, 1.0f, 1.0f), 2.0f, 3});
            lights.addLight({normalize(Vector(-0.5f, 0.1f, 0.4f)), Color(0.5f, 0.6f, 0.7f), Color(0.5f, 0.6f, 0.7f), 1e18f, 3});
            IntegratingGIEngine engine;
            // The settings, engine and light manager are registered by address before the render
            // begins, and taken out again before these locals go out of scope.
            m.renderer().sequence.addInterface(&settings, 0);
            m.renderer().sequence.addInterface(&engine, 0);
            m.renderer().sequence.defaultLightManager = &lights;
            m.begin();

            ListTraceScript scene;
            TraceAnswer behind;
            behind.color = Color(0.8f, 0.7f, 0.6f);
            behind.alpha = Color(0.5f, 0.5f, 0.5f);
            behind.hitKind = 1;
            behind.distance = 2.0;
            scene.answers = {behind};
            ThreadRecord records[numThreads];
            IntersectionData hit;
            hit.hitID = 7;
            std::vector<std::thread> threads;
            for (int t = 0; t < numThreads; ++t)
                threads.emplace_back([&, t] {
                    QuilContext& sc = m.context(t);
                    ThreadRecord& record = records[t];
                    sc.traceScript = &scene;
                    sc.channelWriter = &record.writer;
                    sc.rayResult = &hit;
                    sc.hitInfo = hit;
                    sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
                    for (int i = 0; i < hitsPerThread; ++i) {
                        // Every thread and hit gets its own direction: hit 0 of thread 0 looks
                        // straight down, hit 5 of thread 7 along (0.5, 0.35, -1) before
                        // normalizing.
                        sc.rayDir = normalize(Vector(0.1f * float(i), 0.05f * float(t), -1.0f));
                        BSDFSampler* bsdf = m.bsdfs->newBSDF(sc, 0);
                        // A hit without a BSDF is not counted, so it shows up later as a shaded
                        // count below hitsPerThread.
                        if (!bsdf) continue;
                        if (BRDFSampler* brdf = bsdf->getBRDF(0)) {
                            record.lit.push_back(getLightManager(sc)->eval(sc, *brdf));
                            bsdf->traceBSDFForward(sc, 1);
                            // The colour and alpha are read from the context after tracing, and
                            // before the next hit reuses it.
                            record.results.push_back(sc.mtlResult.color);
                            record.alphas.push_back(sc.mtlResult.alpha);
                            ++record.shaded;
                        }
                        // Runs even when getBRDF returned null, so every BSDF obtained is given
                        // back on the context it came from.
                        m.bsdfs->deleteBSDF(sc, bsdf);
                    }
                });
            // All threads must have finished before the interfaces are removed and the records
            // read.
            for (std::thread& thread : threads) thread.join();
            m.renderer().sequence.removeInterface(&settings);
            m.renderer().sequence.removeInterface(&engine);
            m.renderer().sequence.defaultLightManager = nullptr;

            for (int t = 0; t < numThreads; ++t) {
                const ThreadRecord& record = records[t];
                // A fatal check, because the code below indexes entry 0 of lit and alphas, which
                // would be out of bounds if nothing had been shaded.
                ASSERT_EQ(record.shaded, hitsPerThread) << t;
                for (const Color& c : record.lit) EXPECT_TRUE(finiteNonNegative(c)) << t;
                for (const Color& c : record.results) EXPECT_TRUE(finiteNonNegative(c)) << t;
                for (const Color& a : record.alphas) EXPECT_TRUE(withinUnit(a)) << t;
                // Both lights stand above the surface, so the hit seen straight down must receive
                // some light.
                EXPECT_GT(record.lit[0].r, 0.0f) << t;
                // Every hit is at depth 0: all six colours and the normal record.
                EXPECT_EQ(record.writer.writes.size(), size_t(6 * hitsPerThread)) << t;
                EXPECT_EQ(record.writer.records.size(), size_t(hitsPerThread)) << t;
                for (const auto& w : record.writer.writes) EXPECT_TRUE(finiteNonNegative(w.second)) << w.first;
                for (const auto& r : record.writer.records)
                    for (float v : r.second) EXPECT_TRUE(std::isfinite(v));
            }
            if (setting == refractive) {
                // Alpha from what passes: the traced alpha 0.5 lets part of the refraction through.
                EXPECT_LT(records[0].alphas[0].r, 1.0f);
            } else if (setting == texturedOpacity) {
                // The alpha is the texture's constant 0.5.
                EXPECT_NEAR(records[0].alphas[0].r, 0.5f, 1e-6f);
            } else {
                EXPECT_EQ(records[0].alphas[0], Color(1.0f, 1.0f, 1.0f));
            }
        }
}

}  // namespace main_material_render_test
