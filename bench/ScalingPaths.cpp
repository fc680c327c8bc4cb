// The scaling benchmark's paths, in the order of its table.
#include "ScalingPaths.h"

namespace scaling {

// Pairs each path's name and description with the factory that builds it. The entries hold plain
// function pointers, so reading the table constructs no path; that happens when a caller invokes
// an entry's `make` with a thread count.
const std::vector<PathEntry>& scalingPaths() {
    // Built once, on the first call, under the language's thread-safe initialization of local
    // statics. Fields are positional: name, what, make.
    static const std::vector<PathEntry> paths = {
        {"displaced_expand", "a displaced face expanded into grids and micro-triangles, then freed, a face per thread",
         displacedExpansionPath},
        {"sh_query_order7", "SH shading query of band order 7 (getDiffuseLighting)", shQueryPath},
        {"bitmap_lookup", "TexBitmap through the stand-in core's bitmap buffer, a 4 MB image", bitmapLookupPath},
        {"displaced_rays", "rays into a displaced mesh through the stand-in core's SceneCollector", displacedRaysPath},
        {"fog_light_mode3", "fog segment, light_mode 3, the object with a light list", fogLightMode3Path},
        {"fog_light_mode4", "fog segment, light_mode 4, the object with a light list", fogLightMode4Path},
        {"texture_noise", "TexNoise placed by UVWGenObjectBBox", noiseLookupPath},
        {"bsdf_blinn", "BRDFBlinn: pooled sampler per hit, one light direction evaluated", blinnHitPath},
        {"light_omni", "LightOmni: one light sample through the pooled sampler", omniSamplePath},
        {"fog_uniform", "uniform fog segment", fogUniformPath},
        {"hair_rays", "rays through the ray server's tree over hair strands", hairRaysPath},
    };
    // The static table outlives the call, so the returned reference stays valid.
    return paths;
}

}  // namespace scaling
