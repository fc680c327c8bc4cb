/*
 * Turns each loop index into one call that builds that row.
 */
#include "lights/area/rectangle/BuildLoop.h"

#include "lights/area/rectangle/BmpTree.h"

namespace QUtils {

void BuildLoop::body(int index, int*, int worker, int) { table.buildRow(index, worker); }

}  // namespace QUtils
