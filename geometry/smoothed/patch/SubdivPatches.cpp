// The one instantiation of every patch class over both point types.
#include "geometry/smoothed/patch/SubdivPatches.h"

namespace QUtils {

QUIL_SUBDIV_PATCH_CLASSES(, Vector)
QUIL_SUBDIV_PATCH_CLASSES(, VectorPair)

}  // namespace QUtils
