// The shading frame of a glossy sampler at a hit: tangent axes U and V around the shading
// normal N, oriented by the anisotropy's UVW generator (or a default axis), turned by the
// rotation and stretched by the anisotropy. The frame's columns are U, V and N, so frame * v
// takes a lobe vector to world space and the inverse takes a world vector to lobe space.
#pragma once

#include "materials/brdfs/common/GlossyParams.h"

namespace QUtils {

// Builds frame and inverse for unit normal n from the hit's anisotropy, rotation, generator
// and default axis. The generator is asked at sc with ray flag 0x40000000 added for the call.
// A degenerate direction falls back to the isotropic axes; a singular frame inverts to zero.
void buildGlossyFrame(QuilContext& sc, const Vector& n, const GlossyHit& hit, Matrix& frame, Matrix& inverse);

}  // namespace QUtils
