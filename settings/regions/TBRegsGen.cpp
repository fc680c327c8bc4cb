/*
 * Places regions row by row; a count of 0 skips the division by columns.
 */
#include "settings/regions/RegionGenerators.h"

namespace QUtils {

int TBRegsGen::arrange() {
    for (int i = 0; i < count; i++) placeCell(i, i % columns, i / columns);
    return 0;
}

}  // namespace QUtils
