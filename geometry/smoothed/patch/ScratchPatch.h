// Per-thread patches, set up face after face without heap traffic once warm.
#pragma once

#include "geometry/smoothed/RingEntry.h"
#include "geometry/smoothed/SharedCornerRings.h"
#include "geometry/smoothed/VertexSmoothBits.h"
#include "geometry/smoothed/patch/SubdivPatchInterface.h"

namespace QUtils {

// The calling thread's patch of one face (a quadrilateral or a triangle, over Vector or over
// VectorPair), set up on construction with the arguments of the patch constructors. The
// thread keeps the patch, with its grids and rings, for its next face, so a warm thread
// builds patches without touching the heap. Scratch patches may nest (one face's patch
// while another's is in use) and end in reverse order on their thread.
class ScratchPatch {
public:
    ScratchPatch(bool quad, bool pairs, const Vector* positions, const int* levels, const CornerRing* rings,
                 const int* boundaryIndices, const Vector* endPositions, const VertexSmoothBits* smoothBits,
                 const SharedPatchCorners* shared = nullptr);
    ~ScratchPatch();
    ScratchPatch(const ScratchPatch&) = delete;
    ScratchPatch& operator=(const ScratchPatch&) = delete;

    SubdivPatchInterface* operator->() const { return patch; }
    SubdivPatchInterface& operator*() const { return *patch; }

private:
    SubdivPatchInterface* patch;
};

}  // namespace QUtils
