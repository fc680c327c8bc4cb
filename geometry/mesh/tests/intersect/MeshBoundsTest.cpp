// Bounds under displacement and motion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "IntersectFixtures.h"

using namespace intersecttest;
using meshtest::MeshSource;
using QUtils::Matrix;
using QUtils::StaticBox;
using QUtils::TracePoint;
using QUtils::TraceTransform;

namespace {

void expectBox(const StaticBox& box, const Vector& lo, const Vector& hi, float tol = 1e-6f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.pmin[i], lo[i], tol) << "min " << i;
        EXPECT_NEAR(box.pmax[i], hi[i], tol) << "max " << i;
    }
}

// A 2 x 1 quad in z = 0 facing +z, and an unused vertex far away.
Geometry quad() { return Geometry{{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {50, 50, 50}}, {0, 1, 2, 0, 2, 3}}; }

const TraceTransform kIdentity(1);

TEST(MeshBounds, DisplacedBox) {
    MeshSource src;
    auto mesh = makeMesh(src, quad());
    const Matrix nm(1.0f);
    struct Case {
        const char* what;
        Vector lower, upper;
        Vector lo, hi;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"along the normal", {0, 0, -1}, {0, 0, 2}, {0, 0, -1}, {2, 1, 2}},
        {"sideways by lower.x", {-0.5f, 0, -1}, {0, 0, 2}, {-0.5f, -0.5f, -1.5f}, {2.5f, 1.5f, 2.5f}},
        {"sideways by upper.y", {0, 0, 0}, {0, 0.25f, 0}, {-0.25f, -0.25f, -0.25f}, {2.25f, 1.25f, 0.25f}},
        {"a NaN counts as sideways", {nan, 0, 0}, {0, 0.25f, 0}, {-0.25f, -0.25f, -0.25f}, {2.25f, 1.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int smooth = 0; smooth < 2; ++smooth) expectBox(mesh->getDisplacedBox(c.lower, c.upper, kIdentity, nm, smooth), c.lo, c.hi);
    }
}

TEST(MeshBounds, UndisplacedBoxIsTheTransformedBoxOfUsedVertices) {
    MeshSource src;
    Geometry g = quad();
    g.vertices.pop_back();  // every vertex used
    auto mesh = makeMesh(src, g);
    const TraceTransform tm(Matrix(Vector(0, 2, 0), Vector(-1, 0, 0), Vector(0, 0, 3)), TracePoint(1, 2, 3.25));
    const StaticBox expected = mesh->getTransformedBox(tm);
    expectBox(mesh->getDisplacedBox(Vector(), Vector(), tm, Matrix(1.0f), 0), expected.pmin, expected.pmax, 0.0f);
    // Corners whose normal vanishes under the normal matrix are left out.
    EXPECT_TRUE(mesh->getDisplacedBox(Vector(), Vector(), tm, Matrix(0.0f), 0).isEmpty());
}

TEST(MeshBounds, MovingBox) {
    MeshSource src, movedSrc, otherSrc;
    auto mesh = makeMesh(src, quad());
    Geometry moved = quad();
    for (Vector& v : moved.vertices) v.y += 2.0f;
    auto movedMesh = makeMesh(movedSrc, moved);
    Geometry fewer = quad();
    fewer.vertices.pop_back();
    auto otherMesh = makeMesh(otherSrc, fewer);
    const TraceTransform shifted(Matrix(1.0f), TracePoint(1, 0, 0));

    // Still: no velocity, the position box is the transformed box.
    QUtils::MovingBox still = mesh->getMovingBox(mesh.get(), shifted, shifted, 0.0f, 1.0f);
    EXPECT_EQ(still.t0, 0.0f);
    EXPECT_EQ(still.t1, 1.0f);
    expectBox(still.velocity, Vector(), Vector());
    expectBox(still.position, Vector(1, 0, 0), Vector(51, 50, 50));

    // Vertices move by (0, 2, 0) from t = 0.5 to t = 1: velocity (0, 4, 0), extrapolated to 0.
    QUtils::MovingBox moving = mesh->getMovingBox(movedMesh.get(), kIdentity, kIdentity, 0.5f, 1.0f);
    expectBox(moving.velocity, Vector(0, 4, 0), Vector(0, 4, 0));
    expectBox(moving.position, Vector(0, -2, 0), Vector(50, 48, 50));

    // Another vertex count: this mesh moves rigidly from the first transform to the second.
    QUtils::MovingBox rigid = mesh->getMovingBox(otherMesh.get(), kIdentity, shifted, 0.0f, 1.0f);
    expectBox(rigid.velocity, Vector(1, 0, 0), Vector(1, 0, 0));
    expectBox(rigid.position, Vector(0, 0, 0), Vector(50, 50, 50));
}

TEST(MeshBounds, DisplacedMovingBox) {
    MeshSource src, movedSrc, otherSrc;
    auto mesh = makeMesh(src, quad());
    Geometry moved = quad();
    for (Vector& v : moved.vertices) v.y += 2.0f;
    auto movedMesh = makeMesh(movedSrc, moved);
    const Matrix nm(1.0f);
    QUtils::MovingBox box = mesh->getDisplacedMovingBox(Vector(0, 0, -1), Vector(0, 0, 1), 0, 0.0f, 2.0f, kIdentity,
                                                        kIdentity, nm, nm, movedMesh.get());
    expectBox(box.velocity, Vector(0, 1, 0), Vector(0, 1, 0));
    expectBox(box.position, Vector(0, 0, -1), Vector(2, 1, 1));  // the unused vertex is no corner

    // Sideways: the position box grows by s, the velocity box does not.
    box = mesh->getDisplacedMovingBox(Vector(0.5f, 0, 0), Vector(), 0, 0.0f, 2.0f, kIdentity, kIdentity, nm, nm,
                                      movedMesh.get());
    expectBox(box.velocity, Vector(0, 1, 0), Vector(0, 1, 0));
    expectBox(box.position, Vector(-0.5f, -0.5f, -0.5f), Vector(2.5f, 1.5f, 0.5f));

    // A mesh of other topology is not used: this mesh is both ends.
    Geometry fewer = quad();
    fewer.faces.resize(3);
    auto otherMesh = makeMesh(otherSrc, fewer);
    box = mesh->getDisplacedMovingBox(Vector(), Vector(), 0, 0.0f, 1.0f, kIdentity, kIdentity, nm, nm, otherMesh.get());
    expectBox(box.velocity, Vector(), Vector());
    expectBox(box.position, Vector(0, 0, 0), Vector(2, 1, 0));
}

}  // namespace
