// Derived data appears on first demand from whichever render thread asks first; every thread
// must see it complete, and it is built once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "MeshParamFixture.h"
#include "geometry/mesh/MapChannel.h"
#include "qutils/QuilContext.h"

using namespace meshtest;

namespace {

TEST(MeshConcurrency, FirstQueriesFromManyThreadsAgree) {
    // A grid of 10 x 10 quads with a continuous channel.
    std::vector<Vector> verts, uvw;
    std::vector<int> faces;
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x) {
            verts.push_back(Vector(float(x), float(y), float((x * y) % 3)));
            uvw.push_back(Vector(x / 10.0f, y / 10.0f, 0));
        }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const int a = y * 11 + x;
            faces.insert(faces.end(), {a, a + 1, a + 12, a, a + 12, a + 11});
        }
    MeshSource src;
    src.vertices = param(Value::vectorList(verts));
    src.faces = param(Value::intList(faces));
    src.mapChannels = param(Value::list({Value::channel(1, uvw, faces)}));
    src.smoothDerivs = param(Value::singleBool(true));
    auto mesh = src.make();
    MapChannel* channel = mesh->getMapChannel(0);

    struct Result {
        Vector normal;
        Vector frame[3];
        int face = -2;
        int flagsSum = 0;
    };
    std::vector<Result> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            Result& r = results[t];
            r.normal = mesh->getCornerNormal(57, 1, 1);
            QUtils::QuilContext rc;
            rc.faceIndex = 57;
            rc.bary = Vector(0.2f, 0.3f, 0.5f);
            channel->getFrame(rc, r.frame, mesh.get());
            float w[3];
            r.face = channel->findUVW(Vector(0.55f, 1.0f - 0.43f, 0), w, 0.0f);
            const BitSet* flags = mesh->getMapChannelVertexFlags(0);
            for (int i = 0; i < flags->numBits; ++i) r.flagsSum += flags->get(i);
        });
    for (auto& th : threads) th.join();
    for (const Result& r : results) {
        EXPECT_EQ(r.normal, results[0].normal);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(r.frame[j], results[0].frame[j]);
        EXPECT_EQ(r.face, 2 * (4 * 10 + 5));  // quad (5, 4), the triangle below its diagonal
        EXPECT_EQ(r.flagsSum, 11 * 11);       // the UV border runs along the mesh's border
    }
}

}  // namespace
