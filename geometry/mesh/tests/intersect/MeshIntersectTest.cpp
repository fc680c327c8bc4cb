// Ray queries of a mesh through its own face tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "IntersectFixtures.h"
#include "qutils/ThreadManager.h"

using namespace intersecttest;
using meshtest::MeshSource;
using QUtils::TracePoint;

namespace {

struct Expected {
    int face = -1;
    double distance = 0.0;
};

// Closest hit over every face with area, tested over (tmin, best) as plainly as possible.
Expected bruteForce(MeshInfo& mesh, const QUtils::RayRecord& r) {
    Expected best;
    double hi = r.tmax;
    const Vector* v = mesh.getVertices();
    const int* f = mesh.getFaces();
    for (int i = 0; i < mesh.getNumFaces(); ++i) {
        const Vector &p0 = v[f[3 * i]], &p1 = v[f[3 * i + 1]], &p2 = v[f[3 * i + 2]];
        const TracePoint e1(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), e2(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
        const TracePoint n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        if (!(n.length() >= 9.999999960041972e-13))
            continue;
        const TracePoint d(r.dir.x, r.dir.y, r.dir.z);
        const TracePoint B = TracePoint(p0) - r.origin;
        const double D = dot(n, d), t = dot(n, B) / D;
        if (!(t > r.tmin && t < hi))
            continue;
        const TracePoint c(B.y * d.z - B.z * d.y, B.z * d.x - B.x * d.z, B.x * d.y - B.y * d.x);
        const float u = float(dot(e2, c) / D), w = float(-dot(e1, c) / D);
        if (u >= 0.0f && w >= 0.0f && u + w <= 1.0f) {
            hi = t;
            best = {i, t};
        }
    }
    return best;
}

void expectSameAsBruteForce(MeshInfo& mesh, unsigned seed, int rays) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> where(-2.0f, 2.0f), dir(-1.0f, 1.0f), limit(0.0f, 3.0f);
    int hits = 0;
    for (int i = 0; i < rays; ++i) {
        // From around the mesh toward a point inside its box, so that many rays hit.
        const Vector from(where(rng), where(rng), where(rng)), toward(dir(rng), dir(rng), dir(rng));
        QUtils::RayRecord r = ray(TracePoint(from), toward - from);
        if (i % 3 == 0) {  // a bounded interval that may start past some faces
            r.tmin = limit(rng);
            r.tmax = r.tmin + limit(rng);
        }
        const Expected expected = bruteForce(mesh, r);
        const int hit = mesh.intersectRay(r, 0);
        ASSERT_EQ(hit, expected.face >= 0 ? 1 : 0) << "ray " << i;
        if (!hit)
            continue;
        ++hits;
        // Rays through a shared edge may name either face, at the same distance.
        if (r.faceIndex != expected.face)
            EXPECT_NEAR(r.hitDistance, expected.distance, 1e-9) << "ray " << i;
        else
            EXPECT_EQ(r.hitDistance, expected.distance) << "ray " << i;
        EXPECT_EQ(r.hitID, uint32_t(r.faceIndex));
    }
    EXPECT_GT(hits, rays / 5);
}

TEST(MeshIntersect, ClosestHitEqualsBruteForceOnGeneratedMeshes) {
    MeshSource sphereSource, soupSource;
    auto sphereMesh = makeMesh(sphereSource, sphere(30, 40));
    auto soupMesh = makeMesh(soupSource, triangleSoup(3000, 7));
    QUtils::ThreadManager threads(4);
    sphereMesh->buildFaceTree(&threads);
    soupMesh->buildFaceTree(nullptr);
    expectSameAsBruteForce(*sphereMesh, 1, 3000);
    expectSameAsBruteForce(*soupMesh, 2, 3000);
}

// Copies of one face, and faces each shifted 0.01 along x over the one before, build their
// trees at once (no split that copies every face to both sides is taken) and answer as the
// brute-force loop does.
TEST(MeshIntersect, CopiedAndOverlappingFacesAnswerAsBruteForce) {
    Geometry copies, overlapping;
    copies.vertices = {Vector(-3, -3, 0), Vector(3, -3, 0), Vector(-3, 3, 0)};
    for (int i = 0; i < 40; ++i) copies.faces.insert(copies.faces.end(), {0, 1, 2});
    for (int i = 0; i < 100; ++i) {
        const float x = 0.01f * float(i);
        overlapping.vertices.insert(overlapping.vertices.end(),
                                    {Vector(x - 3, -3, 0), Vector(x + 3, -3, 0), Vector(x - 3, 3, 0)});
        overlapping.faces.insert(overlapping.faces.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    QUtils::ThreadManager threads(2);
    for (const Geometry* g : {&copies, &overlapping})
        for (QUtils::ThreadManager* manager : {static_cast<QUtils::ThreadManager*>(nullptr), &threads}) {
            MeshSource source;
            auto mesh = makeMesh(source, *g);
            mesh->buildFaceTree(manager);
            expectSameAsBruteForce(*mesh, 4, 500);
        }
}

// A tree large enough that its walk copy is made on the workers answers every ray exactly as
// the same tree copied on one thread (a sphere has no two faces at one distance).
TEST(MeshIntersect, TreeBuiltOnWorkersAnswersAsBuiltOnOneThread) {
    MeshSource serialSource, threadedSource;
    auto serial = makeMesh(serialSource, sphere(120, 200));
    auto threaded = makeMesh(threadedSource, sphere(120, 200));
    QUtils::ThreadManager threads(4);
    serial->buildFaceTree(nullptr);
    threaded->buildFaceTree(&threads);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> where(-2.0f, 2.0f), toward(-1.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) {
        const Vector from(where(rng), where(rng), where(rng)), to(toward(rng), toward(rng), toward(rng));
        QUtils::RayRecord a = ray(TracePoint(from), to - from), b = a;
        ASSERT_EQ(serial->intersectRay(a, 0), threaded->intersectRay(b, 0)) << "ray " << i;
        EXPECT_EQ(a.faceIndex, b.faceIndex) << "ray " << i;
        EXPECT_EQ(a.hitDistance, b.hitDistance) << "ray " << i;
        EXPECT_EQ(a.hitBary[1], b.hitBary[1]) << "ray " << i;
        EXPECT_EQ(a.hitBary[2], b.hitBary[2]) << "ray " << i;
    }
}

// A tree built with the workers' help takes every face with area and none without: a flat
// grid of more faces than the workers check in one piece, every 997th face collapsed to a
// point, each face met straight on at its centre.
TEST(MeshIntersect, TreeBuiltOnWorkersTakesEveryFaceWithArea) {
    constexpr int cells = 190;
    Geometry grid;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) grid.vertices.push_back(Vector(float(x), float(y), 0.0f));
    auto at = [](int x, int y) { return y * (cells + 1) + x; };
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x)
            grid.faces.insert(grid.faces.end(),
                              {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    const std::vector<int> corners = grid.faces;
    const int numFaces = int(corners.size() / 3);
    auto collapsed = [](int face) { return face % 997 == 0; };
    for (int f = 0; f < numFaces; ++f)
        if (collapsed(f)) grid.faces[3 * f + 1] = grid.faces[3 * f + 2] = grid.faces[3 * f];
    MeshSource src;
    auto mesh = makeMesh(src, grid);
    QUtils::ThreadManager threads(4);
    mesh->buildFaceTree(&threads);
    for (int f = 0; f < numFaces; ++f) {
        TracePoint centre(0.0, 0.0, 1.0);
        for (int c = 0; c < 3; ++c) {
            centre.x += grid.vertices[corners[3 * f + c]].x / 3.0;
            centre.y += grid.vertices[corners[3 * f + c]].y / 3.0;
        }
        QUtils::RayRecord r = ray(centre, {0, 0, -1});
        ASSERT_EQ(mesh->intersectRay(r, 0), collapsed(f) ? 0 : 1) << "face " << f;
        if (!collapsed(f)) {
            EXPECT_EQ(r.faceIndex, f);
        }
    }
}

// One triangle in the plane z = 0 with corners (0,0,0), (1,0,0), (0,1,0).
struct Case {
    const char* what;
    TracePoint origin;
    Vector dir;
    double tmin, tmax;
    int hit;
    double distance;
};

TEST(MeshIntersect, FaceTestCases) {
    MeshSource src;
    auto mesh = makeMesh(src, Geometry{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}});
    mesh->buildFaceTree(nullptr);
    const Case cases[] = {
        {"front side", {0.25, 0.5, 1}, {0, 0, -1}, 0, 1e18, 1, 1.0},
        {"back side", {0.25, 0.5, -1}, {0, 0, 1}, 0, 1e18, 1, 1.0},
        {"direction not unit", {0.25, 0.5, 1}, {0, 0, -4}, 0, 1e18, 1, 0.25},
        {"parallel in the plane", {-1, 0.25, 0}, {1, 0, 0}, 0, 1e18, 0, 0},
        {"parallel above", {-1, 0.25, 0.5}, {1, 0, 0}, 0, 1e18, 0, 0},
        {"outside the face", {0.75, 0.75, 1}, {0, 0, -1}, 0, 1e18, 0, 0},
        {"hit exactly at tmax", {0.25, 0.5, 1}, {0, 0, -1}, 0, 1.0, 0, 0},
        {"hit exactly at tmin", {0.25, 0.5, 1}, {0, 0, -1}, 1.0, 2.0, 0, 0},
        {"hit just inside tmax", {0.25, 0.5, 1}, {0, 0, -1}, 0, 1.000001, 1, 1.0},
        {"face behind the origin", {0.25, 0.5, -1}, {0, 0, -1}, 0, 1e18, 0, 0},
        {"-0.0 direction components", {0.25, 0.5, 1}, {-0.0f, -0.0f, -1}, 0, 1e18, 1, 1.0},
    };
    for (const Case& c : cases) {
        QUtils::RayRecord r = ray(c.origin, c.dir, c.tmin, c.tmax);
        EXPECT_EQ(mesh->intersectRay(r, 0), c.hit) << c.what;
        if (c.hit && r.faceIndex == 0) {
            EXPECT_EQ(r.hitDistance, c.distance) << c.what;
            EXPECT_FLOAT_EQ(r.hitBary[0], 0.25f) << c.what;
            EXPECT_FLOAT_EQ(r.hitBary[1], 0.25f) << c.what;
            EXPECT_FLOAT_EQ(r.hitBary[2], 0.5f) << c.what;
        }
    }
}

TEST(MeshIntersect, SkipIdentityCarriesTheInstanceNumber) {
    MeshSource src;
    // Two stacked faces: the ray starts on face 1 (z = 1) and must not hit it again.
    auto mesh = makeMesh(src, Geometry{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
                                       {0, 1, 2, 3, 4, 5}});
    mesh->buildFaceTree(nullptr);
    QUtils::RayRecord first = ray({0.25, 0.25, 2}, {0, 0, -1});
    ASSERT_EQ(mesh->intersectRay(first, 5), 1);
    EXPECT_EQ(first.faceIndex, 1);
    EXPECT_EQ(first.hitID, 1u ^ (5u << 16));

    QUtils::RayRecord onward = ray({0.25, 0.25, 1}, {0, 0, -1}, -1.0, 1e18);
    onward.skipID = first.hitID;
    ASSERT_EQ(mesh->intersectRay(onward, 5), 1);
    EXPECT_EQ(onward.faceIndex, 0);
    // The same face seen through another instance is another identity: not skipped.
    QUtils::RayRecord other = ray({0.25, 0.25, 1}, {0, 0, -1}, -1.0, 1e18);
    other.skipID = first.hitID;
    ASSERT_EQ(mesh->intersectRay(other, 6), 1);
    EXPECT_EQ(other.faceIndex, 1);
}

TEST(MeshIntersect, CloserFaceWinsWhateverItsPlaceInTheLeaf) {
    const Geometry low{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}}, {0, 1, 2, 3, 4, 5}};
    Geometry high = low;
    high.faces = {3, 4, 5, 0, 1, 2};
    for (const Geometry& g : {low, high}) {
        MeshSource src;
        auto mesh = makeMesh(src, g);
        mesh->buildFaceTree(nullptr);
        QUtils::RayRecord r = ray({0.25, 0.25, 1}, {0, 0, -1});
        ASSERT_EQ(mesh->intersectRay(r, 0), 1);
        EXPECT_EQ(r.hitDistance, 0.5);
        EXPECT_EQ(g.faces[3 * r.faceIndex], 3);
    }
}

// Three stacked faces share one leaf; the leaf's faces are tested side by side, so every order
// puts the closest (and, with it skipped, the next) face in each lane in turn.
TEST(MeshIntersect, ClosestOfStackedFacesWinsInEveryOrder) {
    std::vector<float> heights = {0.25f, 0.5f, 0.75f};
    do {
        Geometry g;
        for (int i = 0; i < 3; ++i) {
            const float z = heights[i];
            g.vertices.insert(g.vertices.end(), {{0, 0, z}, {1, 0, z}, {0, 1, z}});
            g.faces.insert(g.faces.end(), {3 * i, 3 * i + 1, 3 * i + 2});
        }
        const int top = int(std::max_element(heights.begin(), heights.end()) - heights.begin());
        MeshSource src;
        auto mesh = makeMesh(src, g);
        mesh->buildFaceTree(nullptr);
        QUtils::RayRecord r = ray({0.25, 0.25, 1}, {0, 0, -1});
        ASSERT_EQ(mesh->intersectRay(r, 0), 1);
        EXPECT_EQ(r.faceIndex, top);
        EXPECT_EQ(r.hitDistance, 0.25);

        QUtils::RayRecord past = ray({0.25, 0.25, 1}, {0, 0, -1});
        past.skipID = r.hitID;
        ASSERT_EQ(mesh->intersectRay(past, 0), 1);
        EXPECT_EQ(heights[past.faceIndex], 0.5f);
        EXPECT_EQ(past.hitDistance, 0.5);
    } while (std::next_permutation(heights.begin(), heights.end()));
}

TEST(MeshIntersect, FacesWithoutAreaAreNeverHit) {
    MeshSource src;
    // Face 0 has a cross product of length 1e-14; face 1 is a proper face further down.
    auto mesh = makeMesh(src, Geometry{{{0, 0, 0}, {1e-7f, 0, 0}, {0, 1e-7f, 0}, {-1, -1, -1}, {1, -1, -1}, {0, 1, -1}},
                                       {0, 1, 2, 3, 4, 5}});
    mesh->buildFaceTree(nullptr);
    QUtils::RayRecord r = ray({2e-8, 2e-8, 1}, {0, 0, -1});
    ASSERT_EQ(mesh->intersectRay(r, 0), 1);
    EXPECT_EQ(r.faceIndex, 1);
    EXPECT_EQ(r.hitDistance, 2.0);
}

TEST(MeshIntersect, TreeLivesWhileItIsUsed) {
    MeshSource src;
    auto mesh = makeMesh(src, Geometry{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}});
    QUtils::RayRecord r = ray({0.25, 0.25, 1}, {0, 0, -1});
    // Never built: no hit, and nothing is read from a missing tree.
    EXPECT_EQ(mesh->intersectRay(r, 0), 0);

    // The tree's figure counts whole blocks of 1000 faces (4-byte indices), nodes (16 bytes)
    // and references (8-byte pointers), though the tree is freed once the walk's copy exists.
    const int memory = mesh->buildFaceTree(nullptr);
    EXPECT_GE(memory, 1000 * (4 + 16 + 8));
    EXPECT_GT(mesh->faceTreeHeldBytes(), 0u);
    EXPECT_LT(mesh->faceTreeHeldBytes(), uint64_t(memory));
    EXPECT_EQ(mesh->buildFaceTree(nullptr), 0);  // already built
    EXPECT_EQ(mesh->releaseFaceTree(), 0);       // still used once
    EXPECT_EQ(mesh->intersectRay(r, 0), 1);
    EXPECT_EQ(mesh->releaseFaceTree(), memory);  // the last use frees it
    EXPECT_EQ(mesh->faceTreeHeldBytes(), 0u);
    EXPECT_EQ(mesh->intersectRay(r, 0), 0);
    EXPECT_EQ(mesh->releaseFaceTree(), 0);
}

TEST(MeshIntersect, EmptyMeshHasNothingToHit) {
    MeshSource src;
    auto mesh = makeMesh(src, Geometry{{{0, 0, 0}}, {}});
    mesh->buildFaceTree(nullptr);
    QUtils::RayRecord r = ray({0, 0, 1}, {0, 0, -1});
    EXPECT_EQ(mesh->intersectRay(r, 0), 0);
}

}  // namespace
