// Bump gradient in UVW space for procedural textures without an analytic derivative: forward
// differences of the texture's own colour intensity along u, v and w.
#pragma once

#include "framework/texture/MappedTexture.h"

// Samples the texture at the point and at the point moved by step along each axis (filtered,
// with step as footprint, when the context asks for filtering) and returns
// ((Iu - I0) / step.u, (Iv - I0) / step.v, (Iw - I0) / step.w); an axis whose step is 0 keeps the
// plain difference. Intensity is ((r + g) + b) / 3; alpha takes no part. No state, no lock.
QUtils::Vector computeColorBump(MappedTexture& texture, QUtils::QuilContext& rc, const QUtils::Vector& point,
                                const QUtils::Vector& step);
