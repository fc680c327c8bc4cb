// Rounded-edge normals.
#include <gtest/gtest.h>

#include "IntersectFixtures.h"
#include "geometry/mesh/tests/VectorExpect.h"

using namespace intersecttest;
using meshtest::expectNear;
using meshtest::MeshSource;

namespace {

// The unit cube with outward faces; the top (z = 1) is face 10 (4, 5, 6) and face 11 (4, 6, 7),
// which meet along a coplanar diagonal. The front (y = 0) faces hold the edge 4-5 with face 10.
Geometry cube() {
    return Geometry{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                    {0, 2, 1, 0, 3, 2,    // bottom
                     0, 1, 5, 0, 5, 4,    // front, y = 0
                     1, 2, 6, 1, 6, 5,    // right, x = 1
                     2, 3, 7, 2, 7, 6,    // back, y = 1
                     3, 0, 4, 3, 4, 7,    // left, x = 0
                     4, 5, 6, 4, 6, 7}};  // top
}

Vector unit(const Vector& v) { return v / v.length(); }

TEST(RoundedNormal, CubeEdgeBlendsBothFacesAndFadesOutAtTheRadius) {
    MeshSource src;
    auto mesh = makeMesh(src, cube());
    const Vector top(0, 0, 1), front(0, -1, 0);
    const Vector onEdge = unit(top + front);
    struct Case {
        const char* what;
        int face;
        Vector bary;  // weights of the face's corners
        int blend;
        Vector expected;
    };
    // Top face 10 has corners (0,0,1), (1,0,1), (1,1,1): the point is (b1 + b2, b2, 1).
    const Case cases[] = {
        {"on the sharp edge", 10, {0.5f, 0.5f, 0}, 0, onEdge},
        {"on the sharp edge, blended", 10, {0.5f, 0.5f, 0}, 1, onEdge},
        {"half the radius away, blended", 10, {0.5f, 0.4f, 0.1f}, 1, unit(onEdge * 0.5f + top * 0.5f)},
        {"half the radius away", 10, {0.5f, 0.4f, 0.1f}, 0, onEdge},
        {"beyond the radius", 10, {0.4f, 0.3f, 0.3f}, 0, top},
        {"beyond the radius, blended", 10, {0.4f, 0.3f, 0.3f}, 1, top},
        {"on the coplanar diagonal", 11, {0.5f, 0.5f, 0}, 0, top},
    };
    for (const Case& c : cases) expectNear(mesh->getRoundedNormal(c.face, c.bary, 0.2f, c.blend), c.expected);
}

TEST(RoundedNormal, OnlyEdgesBetweenTwoFacesRound) {
    // A roof: faces 0 and 1 meet at a right angle along the ridge 0-1; all other edges are on
    // the boundary. Faces 2, 3 and 4 are fins on the edge 5-6: faces 4 and 3 (met first) share
    // a record, face 2 gets one of its own. Face 5 names a vertex twice.
    MeshSource src;
    auto mesh = makeMesh(src, Geometry{{{0, 0, 1}, {1, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 1, 0},
                                        {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {5, 0, 1}, {5, -1, 0}},
                                       {0, 2, 1, 0, 1, 3,
                                        5, 6, 7, 5, 6, 8, 5, 6, 9,
                                        0, 0, 1}});
    const Vector ridge = unit(unit(mesh->getFaceNormal(0)) + unit(mesh->getFaceNormal(1)));
    expectNear(mesh->getRoundedNormal(0, {0.5f, 0, 0.5f}, 0.2f, 0), ridge);
    // On the boundary edge 0-2 of face 0, far from the ridge's line.
    expectNear(mesh->getRoundedNormal(0, {0, 0.5f, 0.5f}, 0.2f, 0), unit(mesh->getFaceNormal(0)));
    // The fins: faces 3 and 4 round along the edge they share, between their own normals;
    // face 2 is no side of that edge.
    const Vector fins34 = unit(unit(mesh->getFaceNormal(3)) + unit(mesh->getFaceNormal(4)));
    expectNear(mesh->getRoundedNormal(3, {0.5f, 0.5f, 0}, 0.2f, 0), fins34);
    expectNear(mesh->getRoundedNormal(4, {0.5f, 0.5f, 0}, 0.2f, 0), fins34);
    // A face that names a vertex twice has no area and rounds nothing; it answers as is.
    expectNear(mesh->getRoundedNormal(5, {0.5f, 0.5f, 0}, 0.2f, 0), Vector());
}

}  // namespace
