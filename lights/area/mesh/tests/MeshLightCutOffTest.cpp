// The cut-off of the mesh light: a shading point is cut off when no vertex and no edge of the
// light's faces lies within the reach R of its expected light, R^2 = x A / (pi threshold).
#include <random>

#include "MeshLightSupport.h"

namespace {

using namespace meshlighttest;

constexpr float threshold = 0.01f;

// The expected light x that gives the reach r for a light of area A.
float expectedFor(double r, double area) { return float(r * r * PI * threshold / area); }

// Brute force over every face: a vertex, or a point strictly inside an edge, within r of p.
bool nearAnyFace(const std::vector<Vector>& v, const std::vector<int>& f, const Vector& p, double r) {
    const double r2 = r * r;
    for (size_t i = 0; i < f.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            const Vector a = v[size_t(f[i + size_t(k)])], b = v[size_t(f[i + size_t((k + 1) % 3)])];
            if (double((p - a).lengthSqr()) < r2) return true;
            const Vector e = b - a;
            const double t = double(dot(p - a, e)) / double(dot(e, e));
            if (t > 0.0 && t < 1.0 && double((p - (a + e * float(t))).lengthSqr()) < r2) return true;
        }
    }
    return false;
}

TEST(MeshLightCutOff, TreeAgreesWithEveryVertexAndEdgeOnRandomMeshes) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-4.0f, 4.0f), size(0.02f, 1.5f), reach(0.05f, 3.0f);
    int cut = 0, kept = 0;
    for (int m = 0; m < 3; ++m) {
        std::vector<Vector> vertices;
        std::vector<int> faces;
        for (int i = 0; i < 300; ++i) {
            const Vector c(pos(rng), pos(rng), pos(rng) * 0.5f);
            const int base = int(vertices.size());
            vertices.push_back(c);
            vertices.push_back(c + Vector(size(rng), pos(rng) * 0.1f, pos(rng) * 0.1f));
            vertices.push_back(c + Vector(pos(rng) * 0.1f, size(rng), pos(rng) * 0.1f));
            for (int k = 0; k < 3; ++k) faces.push_back(base + k);
        }
        MeshLightScene scene;
        scene.addMesh(vertices, faces);
        scene.set("cutoffThreshold", ParamItem::fromFloat(threshold));
        scene.begin();
        const double area = scene.light->timeSample(0)->totalArea;
        for (int i = 0; i < 400; ++i) {
            const Vector p(pos(rng) * 1.5f, pos(rng) * 1.5f, pos(rng));
            const double r = reach(rng);
            const float x = expectedFor(r, area);
            // The reach as the light computes it from x, for the brute force.
            const double r2 = double(x) * area / (PI * double(threshold));
            const QuilContext sc = MeshLightScene::point(p, Vector(0, 0, 1));
            const bool cutOff = scene.light->isCutOff(sc, x);
            EXPECT_EQ(cutOff, !nearAnyFace(vertices, faces, p, std::sqrt(r2))) << m << " " << i;
            (cutOff ? cut : kept)++;
        }
    }
    EXPECT_GT(cut, 100);
    EXPECT_GT(kept, 100);
}

TEST(MeshLightCutOff, ThresholdZeroNeverCutsOff) {
    MeshLightScene scene;
    scene.square();
    scene.begin();
    const QuilContext sc = MeshLightScene::point(Vector(1e6f, 0, 0), Vector(0, 0, 1));
    EXPECT_FALSE(scene.light->isCutOff(sc, 0.0f));
    EXPECT_FALSE(scene.light->isCutOff(sc, 1e-30f));
}

TEST(MeshLightCutOff, FarPointFacingTheMiddleOfALargeTriangleIsCutOff) {
    MeshLightScene scene;
    const std::vector<Vector> big = {{-100, -100, 0}, {0, 100, 0}, {100, -100, 0}};
    scene.addMesh(big, {0, 1, 2});
    scene.set("cutoffThreshold", ParamItem::fromFloat(threshold));
    scene.begin();
    const double area = scene.light->timeSample(0)->totalArea;
    EXPECT_DOUBLE_EQ(area, 20000.0);
    const QuilContext under = MeshLightScene::point(Vector(0, 0, -5), Vector(0, 0, 1));
    EXPECT_TRUE(scene.light->isCutOff(under, expectedFor(10.0, area)));
    // Within reach of the lower edge (y = -100) it is not.
    const QuilContext nearEdge = MeshLightScene::point(Vector(0, -95, -5), Vector(0, 0, 1));
    EXPECT_FALSE(scene.light->isCutOff(nearEdge, expectedFor(10.0, area)));
}

TEST(MeshLightCutOff, DeformingMeshWidensTheReachByItsMovement) {
    // The square sinks from z = 0 to z = -10 over the frame while the light's transform stays.
    MeshLightScene scene;
    Plugin* mesh = scene.addMesh(squareVertices(), squareFaces());
    std::vector<Vector> sunk = squareVertices();
    for (Vector& p : sunk) p.z = -10.0f;
    scene.host.setParamKeys(mesh, "vertices",
                            {{0.0, ParamItem::vectorList(squareVertices())}, {1.0, ParamItem::vectorList(sunk)}});
    scene.set("cutoffThreshold", ParamItem::fromFloat(threshold));
    scene.motion(2);
    scene.begin();
    const float x = expectedFor(2.0, 1.0);
    // Half a unit above the sunk square at the end of the frame, ten above it at the start.
    QuilContext sc = MeshLightScene::point(Vector(0.5f, 0.5f, -9.5f), Vector(0, 0, -1), 1.0);
    EXPECT_FALSE(scene.light->isCutOff(sc, x));
    sc.motionTime = 0.0;
    EXPECT_TRUE(scene.light->isCutOff(sc, x));
}

}  // namespace
