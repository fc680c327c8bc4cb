// Texture channels of a smoothed face are built by the first query; queries from several render
// threads at once build each channel once and read the same data.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ArrayMesh.h"
#include "geometry/smoothed/SmoothedFace.h"

using namespace QUtils;

namespace {

using smoothtest::ArrayMesh;

TEST(SmoothedFaceThreads, ConcurrentFirstQueriesBuildEachChannelOnce) {
    ArrayMesh tri({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    ControlMeshSource source;
    source.transform = source.nextTransform = TraceTransform(1);
    source.mesh = &tri;
    ControlMesh mesh;
    VertexSmoothBits bits;
    mesh.build(source, nullptr, &bits);
    ControlMesh channels[3];
    for (ControlMesh& c : channels) c.build(source, nullptr, nullptr);

    // Only a face's first queries can race to build its channels, so each round starts with a new
    // face and repeats the race.
    for (int round = 0; round < 20; ++round) {
        StaticSmoothedFace face;
        SmoothedFaceSetup s;
        // A count of 8 gives edge level 3, so the face expands into 4^3 = 64 triangles.
        const int counts[3] = {8, 8, 8};
        s.edgeCounts = counts;
        s.controlMesh = &mesh;
        s.smoothBits = &bits;
        s.numChannels = 3;
        s.channelMeshes = channels;
        face.init(s);
        OnDemandRaycaster raycaster;
        face.generateChildren(&raycaster, 0);
        const float bary[3] = {0.2f, 0.3f, 0.5f};
        std::vector<Vector> results(8);
        std::vector<std::thread> threads;
        // Channels 0 and 1 get three queries each (threads 0, 3, 6 and 1, 4, 7), channel 2 two.
        // Each thread writes only its own element of the presized results.
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] { face.getUVW(&results[size_t(t)], 0, bary, t % 3, &bits, 0, nullptr); });
        // All queries must finish before the results are read and collapse drops the channel data.
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(face.channelBuilds.load(), 3);
        for (int t = 3; t < 8; ++t) EXPECT_EQ(results[size_t(t)], results[size_t(t % 3)]);
        face.collapse(nullptr, 0, &raycaster);
    }
}

}  // namespace
