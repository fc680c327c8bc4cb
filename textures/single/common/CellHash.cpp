/*
 * Fills a table with the cube offsets around a home cube, gives each its distance bound and sorts
 * it once, for searches to walk through a pointer.
 */
#include "textures/single/common/CellHash.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

// Offsets -1, 0 and 1 give 0; -3 gives 2 * 2 = 4.
int axisBound(int d) {
    const int a = std::abs(d) - 1;
    return a > 0 ? a * a : 0;
}

struct NeighbourTable {
    CellNeighbour entries[cellNeighbourCount];

    NeighbourTable() {
        int n = 0;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dz = -3; dz <= 3; ++dz)
                    entries[n++] = {dx, dy, dz, axisBound(dx) + axisBound(dy) + axisBound(dz)};
        // The offsets end the key so that no two entries tie: std::sort does not keep the order of
        // equals.
        auto key = [](const CellNeighbour& e) {
            return std::make_tuple(e.bound, e.dx * e.dx + e.dy * e.dy + e.dz * e.dz, e.dx, e.dy, e.dz);
        };
        std::sort(entries, entries + cellNeighbourCount,
                  [&](const CellNeighbour& a, const CellNeighbour& b) { return key(a) < key(b); });
    }
};

// Built while the library loads, before any render thread reads it.
const NeighbourTable neighbourTable;

}  // namespace

const CellNeighbour* const CellNeighbourOrder = neighbourTable.entries;
