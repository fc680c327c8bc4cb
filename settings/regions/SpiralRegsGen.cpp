#include "settings/regions/RegionGenerators.h"

namespace QUtils {

namespace {

// Walks outwards from a start cell, turning whenever it passes the area covered so far.
struct SpiralWalker {
    SpiralWalker(int column, int row)
        : column(column), row(row), minColumn(column), maxColumn(column), minRow(row), maxRow(row) {}

    void step() {
        if (column > maxColumn) {
            maxColumn++;
            turn(0, -1);  // up
        } else if (row > maxRow) {
            maxRow++;
            turn(1, 0);  // right
        } else if (column < minColumn) {
            minColumn--;
            turn(0, 1);  // down
        } else if (row < minRow) {
            minRow--;
            turn(-1, 0);  // left
        }
        column += dColumn;
        row += dRow;
    }
    void turn(int dc, int dr) {
        dColumn = dc;
        dRow = dr;
    }

    int column, row;
    int minColumn, maxColumn, minRow, maxRow;
    int dColumn = 0, dRow = 1;  // down
};

}  // namespace

int SpiralRegsGen::arrange() {
    SpiralWalker walker((columns - 1) / 2, (rows - 1) / 2);
    for (int i = 0; i < count; i++) {
        placeCell(i, walker.column, walker.row);
        if (i + 1 == count) break;
        // On a non-square grid the spiral leaves the grid; the cells outside are skipped.
        do {
            walker.step();
        } while (walker.column < 0 || walker.column >= columns || walker.row < 0 || walker.row >= rows);
    }
    return 0;
}

}  // namespace QUtils
