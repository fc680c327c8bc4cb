#include "geometry/mesh/SDTreeTypes.h"

namespace QUtils {

// Compiled once here rather than in every tree source.
template class BuildList<FaceBuildRecord>;

}  // namespace QUtils
