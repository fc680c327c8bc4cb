// The point-count table built on first use from several render threads at once (no frame has
// begun yet): every thread sees the complete table.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "textures/single/cellular/tests/CellularTestScene.h"

using namespace QUtils;

namespace {

TEST(TexCellularThreads, FirstLookupsFromEightThreads) {
    for (int round = 0; round < 10; ++round) {
        CellularScene s;
        TextureVectorInterface* out = s.components();
        std::vector<Vector> results(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                QuilContext rc;
                rc.threadIndex = t;
                rc.shadePoint = TracePoint(cellularSample.x, cellularSample.y, cellularSample.z);
                results[t] = out->getTexVector(rc);
            });
        for (std::thread& t : threads) t.join();
        for (const Vector& r : results) {
            EXPECT_NEAR(r.x, 11.873371f, 1e-4f);
            EXPECT_NEAR(r.y, 13.876757f, 1e-4f);
            EXPECT_NEAR(r.z, 13.975794f, 1e-4f);
        }
    }
}

}  // namespace
