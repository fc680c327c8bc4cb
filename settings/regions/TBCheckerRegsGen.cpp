#include "settings/regions/RegionGenerators.h"

namespace QUtils {

// Each array row of `columns` positions covers two grid rows: the even cells of row 2q, then
// the odd cells of row 2q + 1 (first pass). Past the first pass the roles swap.
int TBCheckerRegsGen::arrange() {
    const int half = columns / 2;
    const int evenPerRow = columns - half;
    const int firstPass = columns * (rows / 2) + (rows % 2 ? evenPerRow : 0);
    for (int i = 0; i < count; i++) {
        int q = i / columns, p = i % columns;
        int column = p < evenPerRow ? 2 * p : 2 * (p - evenPerRow) + 1;
        int row = p < evenPerRow ? 2 * q : 2 * q + 1;
        if (row >= rows) {
            const int j = i - firstPass;
            q = j / columns;
            p = j % columns;
            column = p < half ? 2 * p + 1 : 2 * (p - half);
            row = p < half ? 2 * q : 2 * q + 1;
        }
        placeCell(i, column, row);
    }
    return 0;
}

}  // namespace QUtils
