// The SH renderer's shading-query scene: a 24 x 24 grid floor baked with colour transfer of a
// band order, lit by a directional light, and the contexts of hits spread over the floor.
#pragma once

#include <cstdlib>
#include <vector>

#include "gi/sh/tests/ShRenderScene.h"

namespace shbench {

using namespace QUtils;
using namespace shtest;

constexpr int gridSize = 24;
constexpr int queriesPerPass = 4096;

// Rendered for the given number of render threads.
struct QueryScene {
    QueryScene(int order, int threads) {
        const int bands = order + 1, samples = (gridSize + 1) * (gridSize + 1);
        FileObject object{1, samples, std::vector<float>(size_t(samples) * bands * bands * 3)};
        std::srand(5);
        for (float& c : object.coeffs) c = float(std::rand()) / RAND_MAX - 0.25f;
        writeSceneFile(s.path("scene.qush"), bands, 3, {object});
        s.meshNode("floor", grid(gridSize), "nodeID=1;qushFileName=scene.qush");
        s.light(Color(1, 0.9f, 0.8f), Matrix(Vector(1, 0, 0), Vector(0, 0.8f, -0.6f), Vector(0, 0.6f, 0.8f)));
        s.host.getRenderer().setThreadCount(threads);
        s.begin();
        for (int q = 0; q < queriesPerPass; ++q) {
            const float x = 1.9f * float(std::rand()) / RAND_MAX - 0.95f, y = 1.9f * float(std::rand()) / RAND_MAX - 0.95f;
            if (s.hitFromAbove(x, y)) hits.push_back(*s.host.getRenderer().getShadeContext(0));
        }
    }
    QuilGlobalLightManager& manager() { return *s.host.getRenderer().sequence.globalLightManager; }

    ShRenderScene s;
    std::vector<QuilContext> hits;
};

}  // namespace shbench
