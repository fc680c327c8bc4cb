// The cube hash and the neighbour order shared by the cell textures.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "textures/single/common/CellHash.h"

namespace {

// The seed is one generator step from the hash: 1068213667 * 1217 + 179424671 wraps to 3115334018.
// The third cube covers negative coordinates, which convert to large unsigned values.
TEST(CellHash, CubeHashAndSeed) {
    struct Case {
        int x, y, z;
        uint32_t hash, seed;
    };
    // Evaluated with a short independent script (32-bit wrapping arithmetic).
    const Case cases[] = {
        {0, 0, 0, 1068213667u, 3115334018u},
        {1, 2, 3, 4285570461u, 1628378364u},
        {-4, 7, -2, 1823492754u, 3166981553u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CellHash::cube(c.x, c.y, c.z), c.hash);
        EXPECT_EQ(CellHash::seed(c.x, c.y, c.z), c.seed);
    }
    EXPECT_EQ(CellHash::cellIndex(1e30), 1073741824);
    EXPECT_EQ(CellHash::cellIndex(-1e30), -1073741824);
}

TEST(CellHash, NeighbourOrder) {
    // The home cube comes first, then the six face neighbours ordered by dx, dy, dz, then the
    // first of the edge neighbours at squared length 2.
    const int start[8][3] = {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {-1, -1, 0}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CellNeighbourOrder[i].dx, start[i][0]);
        EXPECT_EQ(CellNeighbourOrder[i].dy, start[i][1]);
        EXPECT_EQ(CellNeighbourOrder[i].dz, start[i][2]);
        EXPECT_EQ(CellNeighbourOrder[i].bound, 0);
    }
    // The 27 cubes with offsets -1 to 1 touch or are the home cube, so entries 0 to 26 have bound
    // 0.
    EXPECT_EQ(CellNeighbourOrder[26].bound, 0);
    EXPECT_EQ(CellNeighbourOrder[27].bound, 1);
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < cellNeighbourCount; ++i) {
        const CellNeighbour& n = CellNeighbourOrder[i];
        seen.insert(std::make_tuple(n.dx, n.dy, n.dz));
        if (i > 0) {
            EXPECT_LE(CellNeighbourOrder[i - 1].bound, n.bound);
        }
        // The table ends with the eight corners, each offset 3 or -3, with bound 4 + 4 + 4 = 12.
        if (i >= cellNeighbourCount - 8) {
            EXPECT_EQ(std::abs(n.dx) + std::abs(n.dy) + std::abs(n.dz), 9);
            EXPECT_EQ(n.bound, 12);
        }
    }
    EXPECT_EQ(seen.size(), 343u);
}

}  // namespace
