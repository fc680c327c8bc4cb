// The displacement settings of a displaced or smoothed mesh: one record is the plug-in's
// parameter cache, one lives in each instance. Plain data; the values below are those before
// any parameter is cached (amount 0 and max_subdivs 2147483647 differ from the parameter
// defaults on purpose: they only matter before the first cache).
#pragma once

#include "qutils/TextureInterfaces.h"
#include "qutils/Types.h"

namespace QUtils {

struct DisplacementSettings {
    TextureInterface* displacement_tex_color = nullptr;       // not owned
    TextureFloatInterface* displacement_tex_float = nullptr;  // used only without a colour texture
    float displacement_amount = 0.0f;                         // scale of the texture value
    float displacement_shift = 0.0f;                          // added to the normal component
    float edge_length = 4.0f;                                 // pixels when view-dependent
    float water_level = -1e30f;                               // clip geometry below this
    int max_subdivs = 2147483647;                             // upper bound of an edge rate
    int view_dep = 1;
    // Bounds of the local displacement as the shader gives it (after scaling and shift).
    Vector minDisplacement;
    Vector maxDisplacement;
    int keep_continuity = 0;
    int vector_displacement = 0;
    int displace_2d = 0;
    int map_channel = 0;
    int resolution = 256;
    int tight_bounds = 0;
    int precision = 8;
    int filter_texture = 0;
    float filter_blur = 0.001f;
    int use_bounds = 0;
    Color min_bound = Color(0.0f, 0.0f, 0.0f);
    Color max_bound = Color(1.0f, 1.0f, 1.0f);
};

}  // namespace QUtils
