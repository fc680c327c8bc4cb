// The combiners' and TexOutput's OpenCL texts against the core's kernel library: compiled by the
// machine's clang (also where there is no device) and run on a device beside the CPU values
// (texture alpha in 0 to 1, not inverted, default output adjustments), and the two differences the
// texts keep: the colour combiner neither clamps the texture's alpha nor the inverted result.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/gpu/KernelCompile.h"
#include "maxcompat/tests/gpu/OpenCLRunner.h"

using namespace QUtils;

namespace {

struct CombinerScene {
    PatternScene scene;
    std::vector<Plugin*> plugins;

    Plugin* constant(const AColor& c, bool function = false) {
        Plugin* p = scene.create("TexMaxFixtureGPUColor");
        scene.setAColor(p, "color", c);
        scene.setInt(p, "function", function ? 1 : 0);
        return p;
    }
    Plugin* colorCombiner(const Color& c, Plugin* texture, float multiplier, bool invert = false) {
        Plugin* p = scene.create("TexCombineColor");
        scene.setColor(p, "color", c);
        if (texture) scene.connect(p, "texture", texture);
        scene.setFloat(p, "texture_multiplier", multiplier);
        scene.setInt(p, "result_invert", invert ? 1 : 0);
        plugins.push_back(p);
        return p;
    }
    Plugin* floatCombiner(float value, Plugin* texture, float multiplier, bool clampToOne) {
        Plugin* p = scene.create("TexCombineFloat");
        scene.setFloat(p, "value", value);
        if (texture) scene.connect(p, "texture", texture);
        scene.setFloat(p, "texture_multiplier", multiplier);
        scene.setInt(p, "texture_clamp", clampToOne ? 1 : 0);
        plugins.push_back(p);
        return p;
    }
    Plugin* output(Plugin* texmap) {
        Plugin* p = scene.create("TexOutput");
        scene.connect(p, "texmap", texmap);
        plugins.push_back(p);
        return p;
    }
    // Every plug-in's "color" text, compiled by clang (where there is one), then run at one point
    // (an error result where there is no device).
    GPUResult run() {
        scene.begin();
        ShaderSource functions;
        OCLData data;
        const std::vector<std::string> requests = collectTexts(plugins, {"color"}, functions, data);
        if (clangAvailable()) {
            EXPECT_EQ(compileStatements(requests, functions, "r"), "");
        }
        const double camPos[3] = {0, 0, 0};
        return runOnDevice(requests, functions, data, std::vector<GPUPoint>(1), camPos);
    }
};

TEST(CombinerDevice, ValuesMatchTheCPU) {
    CombinerScene s;
    Plugin* translucent = s.constant({0.8f, 0.3f, 0.1f, 0.35f});
    Plugin* opaque = s.constant({0.2f, 0.9f, 0.5f, 1.0f}, true);
    Plugin* clear = s.constant({1.4f, 0.4f, 0.4f, 0.0f});
    s.colorCombiner({0.1f, 0.6f, 0.9f}, translucent, 1.0f);
    s.colorCombiner({0.5f, 0.2f, 0.7f}, opaque, 0.6f);
    s.colorCombiner({0.5f, 0.2f, 0.7f}, clear, 0.25f);
    s.colorCombiner({0.3f, 0.2f, 0.1f}, translucent, 0.0f);
    s.colorCombiner({0.3f, 0.2f, 0.1f}, nullptr, 1.0f);
    const size_t floats = s.plugins.size();
    s.floatCombiner(0.3f, translucent, 0.6f, false);
    s.floatCombiner(0.3f, clear, 1.0f, true);
    s.floatCombiner(0.3f, clear, 0.5f, false);
    s.floatCombiner(0.45f, nullptr, 1.0f, false);
    const size_t outputs = s.plugins.size();
    s.output(translucent);
    s.output(opaque);
    const GPUResult out = s.run();
    std::string why;
    if (!openCLAvailable(&why)) GTEST_SKIP() << why;
    ASSERT_EQ(out.error, "");
    for (size_t k = 0; k < s.plugins.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "plug-in " << k);
        QuilContext& rc = s.scene.context();
        const AColor gpu = out.results[k][0];
        if (k >= floats && k < outputs) {
            const float cpu = floatOf(s.plugins[k])->getTexFloat(rc);
            expectColorNear(gpu, AColor(cpu, cpu, cpu, cpu), 1e-4f);
        } else {
            expectColorNear(gpu, colorOf(s.plugins[k])->getTexColor(rc), 1e-4f);
        }
    }
}

// Alpha 1.5 weighs the constant by 1 - 0.5 * 1.5 on the device (0.5 on the CPU); the inverted
// result keeps its negative red and gets alpha 0 (red 0 and alpha 1 on the CPU).
TEST(CombinerDevice, DocumentedDifferences) {
    CombinerScene s;
    Plugin* overfull = s.colorCombiner({0.2f, 0.4f, 0.6f}, s.constant({0.5f, 0.5f, 0.5f, 1.5f}), 0.5f);
    Plugin* inverted = s.colorCombiner({0.9f, 0.2f, 0.1f}, s.constant({1.5f, 0.3f, 0.2f, 1.0f}), 1.0f, true);
    const GPUResult out = s.run();
    std::string why;
    if (!openCLAvailable(&why)) GTEST_SKIP() << why;
    ASSERT_EQ(out.error, "");
    expectColorNear(out.results[0][0], AColor(0.3f, 0.35f, 0.4f, 1.0f), 1e-6f);
    expectColorNear(colorOf(overfull)->getTexColor(s.scene.context()), AColor(0.35f, 0.45f, 0.55f, 1.0f), 1e-6f);
    expectColorNear(out.results[1][0], AColor(-0.5f, 0.7f, 0.8f, 0.0f), 1e-6f);
    expectColorNear(colorOf(inverted)->getTexColor(s.scene.context()), AColor(0.0f, 0.7f, 0.8f, 1.0f), 1e-6f);
}

}  // namespace
