// The filter of triangle faces: an elliptical Gaussian over the texel triangles, following the
// file's adjacency across edges.
#pragma once

#include "platform/ptex/Ptexture.h"

namespace quilptex {

PtexFilter* makeTriangleFilter(PtexTexture* tex, const PtexFilter::Options& opts);

}  // namespace quilptex
