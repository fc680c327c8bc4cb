/*
 * Places regions column by column: with 3 rows, position 5 becomes (1, 2).
 */
#include "settings/regions/RegionGenerators.h"

namespace QUtils {

int LRRegsGen::arrange() {
    for (int i = 0; i < count; i++) placeCell(i, i / rows, i % rows);
    return 0;
}

}  // namespace QUtils
