// Smoothed vertex normals and normal derivatives.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshParamFixture.h"
#include "VectorExpect.h"

using namespace meshtest;

namespace {

// Tolerance of the normal comparisons here (the shared default is looser).
constexpr float normalTol = 1e-6f;

TEST(MeshNormals, FlatQuadSmoothsToItsFaceNormal) {
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}, {9, 9, 9}}));
    src.faces = param(Value::intList({0, 1, 2, 0, 2, 3}));
    auto mesh = src.make();
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) expectNear(mesh->getCornerNormal(f, k, 1), Vector(0, 0, 1), normalTol);
}

TEST(MeshNormals, CubeCornerIsTheAngleWeightedSumOfItsFaces) {
    // Three faces at right angles meeting at the origin, each with a right angle there; one of
    // them is split so that the corner has two faces of 45 degrees on that side.
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}}));
    src.faces = param(Value::intList({0, 2, 1, 0, 3, 2, 0, 1, 3}));
    auto mesh = src.make();
    const float s = 1.0f / std::sqrt(3.0f);
    expectNear(mesh->getCornerNormal(0, 0, 1), Vector(-s, -s, -s), normalTol);
    // Split the z = 0 face in two halves of pi/4 each: the weights add up to the same.
    src.faces = param(Value::intList({0, 2, 4, 0, 4, 1, 0, 3, 2, 0, 1, 3}));
    auto split = src.make();
    expectNear(split->getCornerNormal(0, 0, 1), Vector(-s, -s, -s), normalTol);
}

TEST(MeshNormals, CornersOfAngleZeroOrPiAddNothing) {
    // Face 1 is a sliver with corner angles 0 and pi and no area: it must not move vertex 0's
    // normal, and vertex 3, which only it uses, keeps the zero normal.
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}));
    src.faces = param(Value::intList({0, 1, 2, 0, 1, 3}));
    auto mesh = src.make();
    expectNear(mesh->getCornerNormal(0, 0, 1), Vector(0, 0, 1), normalTol);
    expectNear(mesh->getCornerNormal(1, 2, 1), Vector(0, 0, 0), normalTol);
}

TEST(MeshNormals, NormalDerivativeAcrossAFace) {
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}));
    src.faces = param(Value::intList({0, 1, 2, 0, 1, 3}));
    src.normals = param(Value::vectorList({{0, 0, 1}, {1, 0, 0}, {0, 0, 2}}));
    src.faceNormals = param(Value::intList({0, 1, 2, 0, 0, 2}));
    auto mesh = src.make();
    const QUtils::Matrix identity(1.0f);
    expectNear(mesh->getNormalDerivative(0, Vector(1, 0, 0), identity), Vector(1, 0, -1), normalTol);
    expectNear(mesh->getNormalDerivative(0, Vector(0, 1, 0), identity), Vector(0, 0, 0), normalTol);
    // Corner normals that are equal once normalised: no change in any direction.
    src.faceNormals = param(Value::intList({0, 2, 0, 0, 0, 2}));
    auto equal = src.make();
    expectNear(equal->getNormalDerivative(0, Vector(0.3f, -2, 1), identity), Vector(0, 0, 0), normalTol);
    // A degenerate face.
    expectNear(mesh->getNormalDerivative(1, Vector(1, 0, 0), identity), Vector(0, 0, 0), normalTol);
    // The matrix applies to the normals before they are normalised.
    const QUtils::Matrix swapXZ(Vector(0, 0, 1), Vector(0, 1, 0), Vector(1, 0, 0));
    expectNear(mesh->getNormalDerivative(0, Vector(1, 0, 0), swapXZ), Vector(-1, 0, 1), normalTol);
    // The base class answers zero.
    EXPECT_EQ(mesh->MeshInfo::getNormalDerivative(0, Vector(1, 0, 0), identity), Vector());
}

// A face whose squared normal length (1e-46) is not zero in double but is zero in single
// precision is degenerate too: zero, not NaN.
TEST(MeshNormals, NormalDerivativeOfAFaceTooSmallForSinglePrecision) {
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {1e-12f, 0, 0}, {0, 1e-11f, 0}}));
    src.faces = param(Value::intList({0, 1, 2}));
    src.normals = param(Value::vectorList({{0, 0, 1}, {1, 0, 0}, {0, 0, 2}}));
    src.faceNormals = param(Value::intList({0, 1, 2}));
    auto mesh = src.make();
    EXPECT_EQ(mesh->getNormalDerivative(0, Vector(1, 0, 0), QUtils::Matrix(1.0f)), Vector());
}

}  // namespace
