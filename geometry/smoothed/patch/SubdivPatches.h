// The four patch kinds: quadrilateral and triangle patches over Vector (one position per
// point) and over VectorPair (positions at both ends of a motion interval). They are
// instantiated once, in SubdivPatches.cpp.
#pragma once

#include "geometry/smoothed/patch/QuadSubdivPatch.h"
#include "geometry/smoothed/patch/ScratchPatch.h"
#include "geometry/smoothed/patch/TriSubdivPatch.h"

namespace QUtils {

#define QUIL_SUBDIV_PATCH_CLASSES(prefix, T)          \
    prefix template class SubdivVertex<T, 4>;         \
    prefix template class SubdivVertex<T, 3>;         \
    prefix template class SubdivEdge<T, 4>;           \
    prefix template class SubdivEdge<T, 3>;           \
    prefix template class SubdivPatch<T, 4>;          \
    prefix template class SubdivPatch<T, 3>;          \
    prefix template class QuadSubdivPatchInterior<T>; \
    prefix template class TriSubdivPatchInterior<T>;  \
    prefix template class QuadSubdivPatch<T>;         \
    prefix template class TriSubdivPatch<T>;

QUIL_SUBDIV_PATCH_CLASSES(extern, Vector)
QUIL_SUBDIV_PATCH_CLASSES(extern, VectorPair)

}  // namespace QUtils
