// The Hilbert order as a grid of direction codes: each cell points to the next cell of the
// curve. The 2 x 2 curve is doubled until its square is twice the power of two that covers the
// region grid; the walk from the top-left cell follows the codes until it leaves the square.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/regions/RegionGenerators.h"

namespace QUtils {

namespace {

enum Direction : uint8_t { Up = 0, Right = 1, Down = 2, Left = 3 };

// Codes of a curve that starts at (0, 0) and ends at (n - 1, 0), row by row.
class HilbertCodes {
public:
    HilbertCodes() : n(2), codes{Down, Right, Right, Up} {}

    // The curve of twice the side: the top-left quadrant transposed, the two lower quadrants
    // copied, the top-right one mirrored about its anti-diagonal; then the joints between
    // quadrants are pointed at the next quadrant's first cell.
    void grow() {
        const int m = 2 * n;
        std::vector<uint8_t> grown(size_t(m) * m);
        static const uint8_t transposed[4] = {Left, Down, Right, Up};
        static const uint8_t antiTransposed[4] = {Right, Up, Left, Down};
        for (int y = 0; y < n; y++) {
            for (int x = 0; x < n; x++) {
                const uint8_t c = at(x, y);
                grown[size_t(x) * m + y] = transposed[c];
                grown[size_t(y + n) * m + x] = c;
                grown[size_t(y + n) * m + x + n] = c;
                grown[size_t(n - 1 - x) * m + (n - 1 - y) + n] = antiTransposed[c];
            }
        }
        grown[size_t(n - 1) * m + 0] = Down;           // top-left quadrant ends at (0, n - 1)
        grown[size_t(n) * m + n - 1] = Right;          // lower-left quadrant ends at (n - 1, n)
        grown[size_t(n) * m + m - 1] = Up;             // lower-right quadrant ends at (m - 1, n)
        grown[size_t(0) * m + m - 1] = Right;          // the curve leaves the square
        codes.swap(grown);
        n = m;
    }

    uint8_t at(int x, int y) const { return codes[size_t(y) * n + x]; }
    int side() const { return n; }

private:
    int n;
    std::vector<uint8_t> codes;
};

}  // namespace

int HilbertRegsGen::arrange() {
    int k = 0;
    while ((int64_t(1) << k) < columns || (int64_t(1) << k) < rows) k++;
    // The square has S = 2^(k+1) cells per side; S² must stay an int count.
    const int64_t side = int64_t(1) << (k + 1);
    if (side * side > INT_MAX) {
        freeRegions();
        count = 0;
        return -1;
    }
    HilbertCodes curve;
    while (curve.side() < side) curve.grow();
    int x = 0, y = 0, placed = 0;
    while (x >= 0 && y >= 0 && x < side && y < side && placed < count) {
        if (x < columns && y < rows) placeCell(placed++, x, y);
        switch (curve.at(x, y)) {
            case Up: y--; break;
            case Right: x++; break;
            case Down: y++; break;
            default: x--; break;
        }
    }
    return 0;
}

}  // namespace QUtils
