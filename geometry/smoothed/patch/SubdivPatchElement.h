// Base of the elements that compute a patch's points: its corners, sides and interior.
#pragma once

namespace QUtils {

template <class T, int N>
class SubdivPatch;

template <class T, int N>
class SubdivPatchElement {
public:
    SubdivPatchElement() : patch(nullptr) {}
    virtual ~SubdivPatchElement() {}
    SubdivPatchElement(const SubdivPatchElement&) = delete;
    SubdivPatchElement& operator=(const SubdivPatchElement&) = delete;

    // This element's points of the next level: reads the patch's buffer 1 - curBuffer,
    // writes buffer curBuffer.
    virtual void subdivideStep() = 0;
    // Moves this element's points of the last level onto the limit surface.
    virtual void computeLimitPositions() = 0;
    // Writes the two tangents of this element's points into the patch's tangent grid.
    virtual void computeTangents() = 0;

    SubdivPatch<T, N>* patch;
};

}  // namespace QUtils
