#include "ScalingPaths.h"

namespace scaling {

const std::vector<PathEntry>& scalingPaths() {
    static const std::vector<PathEntry> paths = {
        {"displaced_expand", "a displaced face expanded into grids and micro-triangles, then freed, a face per thread",
         displacedExpansionPath},
        {"sh_query_order7", "SH shading query of band order 7 (getDiffuseLighting)", shQueryPath},
        {"bitmap_lookup", "TexBitmap through the stand-in core's bitmap buffer, a 4 MB image", bitmapLookupPath},
        {"displaced_rays", "rays into a displaced mesh through the stand-in core's SceneCollector", displacedRaysPath},
    };
    return paths;
}

}  // namespace scaling
