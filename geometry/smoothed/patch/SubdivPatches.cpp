// The one instantiation of every patch class over both point types, and the threads' scratch
// patches.
#include "geometry/smoothed/patch/SubdivPatches.h"

#include <memory>
#include <vector>

namespace QUtils {

// Defines the patch templates that the header declares extern, then lends each thread reusable
// patches. A ScratchPatch takes the set at its thread's current depth and holds it until its
// destructor lowers the depth, so scratch patches must end on the thread that made them, last made
// first.
QUIL_SUBDIV_PATCH_CLASSES(, Vector)
QUIL_SUBDIV_PATCH_CLASSES(, VectorPair)

namespace {

// One patch of each kind, made on first use.
struct PatchSet {
    std::unique_ptr<QuadSubdivPatch<Vector>> quad;
    std::unique_ptr<TriSubdivPatch<Vector>> tri;
    std::unique_ptr<QuadSubdivPatch<VectorPair>> quadPairs;
    std::unique_ptr<TriSubdivPatch<VectorPair>> triPairs;
};

// A set per nesting depth.
struct ThreadPatches {
    // Held by pointer, so growing the vector for a deeper level leaves the patches in use at outer
    // levels where they are.
    std::vector<std::unique_ptr<PatchSet>> sets;
    size_t depth = 0;
};

thread_local ThreadPatches threadPatches;

template <class Patch, class... Args>
SubdivPatchInterface* setUpPatch(std::unique_ptr<Patch>& slot, const Args&... args) {
    if (slot)
        slot->setUp(args...);
    else
        slot.reset(new Patch(args...));
    return slot.get();
}

}  // namespace

ScratchPatch::ScratchPatch(bool quad, bool pairs, const Vector* positions, const int* levels, const CornerRing* rings,
                           const int* boundaryIndices, const Vector* endPositions, const VertexSmoothBits* smoothBits,
                           const SharedPatchCorners* shared) {
    ThreadPatches& thread = threadPatches;
    // Depth never exceeds the size, so one new set is enough: at depth 1 with one set, set 1 is
    // appended.
    if (thread.depth == thread.sets.size()) thread.sets.emplace_back(new PatchSet);
    PatchSet& set = *thread.sets[thread.depth];
    if (pairs)
        patch = quad ? setUpPatch(set.quadPairs, positions, levels, rings, boundaryIndices, endPositions, smoothBits, shared)
                     : setUpPatch(set.triPairs, positions, levels, rings, boundaryIndices, endPositions, smoothBits, shared);
    else
        patch = quad ? setUpPatch(set.quad, positions, levels, rings, boundaryIndices, endPositions, smoothBits, shared)
                     : setUpPatch(set.tri, positions, levels, rings, boundaryIndices, endPositions, smoothBits, shared);
    // Raised last: if setting up throws, no destructor runs to lower it.
    ++thread.depth;
}

// The patch itself stays in its set, keeping its storage for the next one at this depth.
ScratchPatch::~ScratchPatch() { --threadPatches.depth; }

}  // namespace QUtils
