// The renderer's own reflection model: how it samples a reflected direction and the density of
// a given direction. A cosine-weighted point p of the hemisphere, seen from the view direction
// in the hit's local frame, gives a direction e = p - q; the model's local normal keeps e's
// azimuth and blends e's height towards 1 by the lobe parameter c (c = 0: the reflection is p
// itself, cosine-weighted; c near 1: a mirror); the view direction mirrored about that normal is
// the sample.
//
// Densities are in units where the uniform hemisphere is 1: 2 pi over the area that a unit
// square of (u1, u2) covers on the sphere of directions, evaluated in closed form as the chain
// of the solid-angle factors of the four steps (point, blended normal, frame, mirror).
//
// Frames need not be orthonormal (anisotropic frames stretch the tangents): the view direction
// is taken into the frame and the normal out of it, each normalized, so the sample is a unit
// vector and theQuilPdf inverts theQuilSampleDir exactly for every invertible frame.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

// The sampled direction for (u1, u2) in [0, 1)^2 with lobe parameter c, unit view direction v
// (towards the surface), frame (tangent, bitangent, normal) and its inverse; density receives
// the sample's density (1e18 when c >= 1: a mirror).
Vector theQuilSampleDir(float u1, float u2, float c, const Vector& v, const Matrix& frame, float& density,
                        const Matrix& inverseFrame);

// The density with which theQuilSampleDir draws unit direction r; 0 for a direction it never
// draws (and for c >= 1, whose mirror lobe light samples cannot hit).
float theQuilPdf(const Vector& r, float c, const Vector& v, const Matrix& frame, const Matrix& inverseFrame);

}  // namespace QUtils
