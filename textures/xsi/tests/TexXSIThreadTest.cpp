// Eight render threads shading each pattern at once get the colours of one thread.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "textures/single/common/tests/ProceduralTestScene.h"

using namespace QUtils;

namespace {

TEST(TexXSIThreads, EightThreadsGiveTheSingleThreadColours) {
    struct IntSetting {
        const char* name;
        int value;
    };
    struct Case {
        const char* plugin;
        std::vector<IntSetting> settings;
    };
    // The settings lead the gradient and the particle shape into particular modes; the particle
    // shape appears twice to cover two of them.
    const Case cases[] = {{"TexXSICell", {}},
                          {"TexXSIRock", {}},
                          {"TexXSIWood", {}},
                          {"TexXSIVein", {}},
                          {"TexXSIFabric", {}},
                          {"TexXSIRipple", {}},
                          {"TexXSIFlagstone", {}},
                          {"TexXSISnow", {}},
                          {"TexXSIGradient", {{"gradient_type", 3}}},
                          {"TexParticleShape", {{"Falloff", 4}, {"Shape", 8}, {"FalloffRGB", 1}}},
                          {"TexParticleShape", {{"Shape", 7}}}};
    for (const Case& c : cases) {
        const char* plugin = c.plugin;
        SCOPED_TRACE(plugin);
        ProceduralTestScene s("TexXSI", plugin);
        for (const IntSetting& setting : c.settings) s.setInt(s.texture, setting.name, setting.value);
        // Set before begin(), because the contexts below use thread indices 0 to 7 and the scene
        // has to be prepared for that many.
        s.renderer().sequence.threadCount = 8;
        s.begin();
        const int points = 200;
        // For a given i the contexts differ only in the thread index, so a differing colour can
        // only come from the threading.
        auto contextAt = [&](int i, int thread) {
            QuilContext rc;
            rc.threadIndex = thread;
            rc.shadeStamp = uint32_t(i + 1);
            rc.shadePointF = Vector(-1.0f + 0.0173f * i, 0.5f - 0.0091f * i, 0.003f * i);
            // Unit length: 0.95 squared is 0.9025, and the z part adds the remaining 0.0975.
            rc.smoothNormal = Vector(0.0f, 0.95f, 0.3122499f);
            return rc;
        };
        // The reference colours are finished on thread 0 before any other thread starts.
        std::vector<AColor> single(points);
        for (int i = 0; i < points; ++i) {
            QuilContext rc = contextAt(i, 0);
            single[i] = s.at(rc);
        }
        // Sized in full beforehand, so each thread writes only to its own row and nothing
        // reallocates meanwhile.
        std::vector<std::vector<AColor>> results(8, std::vector<AColor>(points));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < points; ++i) {
                    QuilContext rc = contextAt(i, t);
                    results[t][i] = s.at(rc);
                }
            });
        // The threads use these locals by reference, so they must all finish before the results
        // are read or the locals go out of scope.
        for (std::thread& t : threads) t.join();
        // The comparison is exact, since every thread repeats the same arithmetic. The first
        // mismatch ends the whole test, including the plugins still to come.
        for (int t = 0; t < 8; ++t)
            for (int i = 0; i < points; ++i) ASSERT_EQ(results[t][i], single[i]) << "thread " << t << " point " << i;
    }
}

}  // namespace
