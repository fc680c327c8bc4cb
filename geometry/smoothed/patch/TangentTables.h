// Tangent weights of interior grid points: cos and sin of 2 pi k / count for the neighbour
// offsets, which go once around the point at equal angles (k = 0 along the row direction).
#pragma once

#include "geometry/smoothed/patch/SubdivPatchInterface.h"

namespace QUtils {
namespace subdiv {

constexpr float tangentC6[6] = {1.0f, 0.500001f, -0.499998f, -1.0f, -0.500003f, 0.499996f};
constexpr float tangentS6[6] = {0.0f, 0.866025f, 0.866026f, 0.000003f, -0.866024f, -0.866028f};
constexpr float tangentC8[8] = {1.0f, 0.707107f, 0.000001f, -0.707105f, -1.0f, -0.707109f, -0.000004f, 0.707104f};
constexpr float tangentS8[8] = {0.0f, 0.707106f, 1.0f, 0.707108f, 0.000003f, -0.707105f, -1.0f, -0.70711f};

// Neighbours of a quadrilateral grid point (45 degrees apart) and of a triangle grid point
// (60 degrees apart: the lattice directions (1, 0), (1, 1), (0, 1) lie at 0, 60 and 120).
constexpr GridPos quadNeighbours[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr GridPos triNeighbours[6] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}};

}  // namespace subdiv
}  // namespace QUtils
