// The automatic clipping planes asked for by eight render threads at once: every thread gets
// the frame's distances and the message is written once per frame.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "textures/single/sampler/tests/TexSamplerFixture.h"

using namespace QUtils;
using samplertest::TexSamplerTest;

namespace {

TEST_F(TexSamplerTest, ClipPlanesReportedOncePerFrameFromEightThreads) {
    renderer.setThreadCount(8);
    boxInFront();
    scene.begin();
    for (int frameIndex = 0; frameIndex < 2; ++frameIndex) {
        std::vector<float> nearDist(8), farDist(8);
        QuilContext* contexts[8];
        for (int t = 0; t < 8; ++t) contexts[t] = &rc(t);
        TextureFloatInterface* nearOut = SamplerTestScene::floatOut(sampler, "cameraNearClipPlane");
        TextureFloatInterface* farOut = SamplerTestScene::floatOut(sampler, "cameraFarClipPlane");
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                farDist[t] = farOut->getTexFloat(*contexts[t]);
                nearDist[t] = nearOut->getTexFloat(*contexts[t]);
            });
        for (std::thread& t : threads) t.join();
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(nearDist[t], 5.0f);
            EXPECT_EQ(farDist[t], 50.0f);
        }
        EXPECT_EQ(clipMessages().size(), size_t(frameIndex + 1));
        scene.host.frameEnd();
        scene.host.frameBegin(1.0);
    }
}

}  // namespace
