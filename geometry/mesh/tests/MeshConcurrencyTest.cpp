// Derived data appears on first demand from whichever render thread asks first; every thread
// must see it complete, and it is built once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "MeshParamFixture.h"
#include "geometry/mesh/MapChannel.h"
#include "qutils/QuilContext.h"
#include "qutils/RayRecord.h"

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

// On-demand instances of one mesh may generate at the same moment: the face tree is built once
// and every use counted, and only the last release frees it.
TEST(MeshConcurrency, FaceTreeBuiltOnceFromManyThreads) {
    std::vector<Vector> verts;
    std::vector<int> faces;
    for (int i = 0; i < 2000; ++i) {
        const float x = float(i % 50), y = float(i / 50);
        const int a = int(verts.size());
        verts.insert(verts.end(), {Vector(x, y, 0), Vector(x + 1, y, 0.5f), Vector(x, y + 1, 1)});
        faces.insert(faces.end(), {a, a + 1, a + 2});
    }
    MeshSource src;
    src.vertices = param(Value::vectorList(verts));
    src.faces = param(Value::intList(faces));
    auto mesh = src.make();

    constexpr int users = 8;
    std::vector<int> built(users), released(users);
    std::vector<std::thread> threads;
    for (int t = 0; t < users; ++t) threads.emplace_back([&, t] { built[size_t(t)] = mesh->buildFaceTree(nullptr); });
    for (auto& th : threads) th.join();
    int builds = 0;
    for (int memory : built) builds += memory > 0;
    EXPECT_EQ(builds, 1);  // the others found the tree there

    QUtils::RayRecord ray;
    ray.origin = QUtils::TracePoint(10.25, 3.25, 5.0);
    ray.dir = Vector(0, 0, -1);
    EXPECT_EQ(mesh->intersectRay(ray, 0), 1);

    threads.clear();
    for (int t = 0; t < users; ++t)
        threads.emplace_back([&, t] { released[size_t(t)] = mesh->releaseFaceTree(); });
    for (auto& th : threads) th.join();
    int frees = 0;
    for (int memory : released) frees += memory > 0;
    EXPECT_EQ(frees, 1);  // the last use gave it back
    EXPECT_EQ(mesh->releaseFaceTree(), 0);
}

}  // namespace
