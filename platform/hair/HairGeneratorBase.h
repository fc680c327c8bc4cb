// What hair strands and their segments ask of the geometry that made them: the cross-section
// samples used for bounds and splits, the vertex count of a strand and its shading style. The
// explicit-hair primitive and the fur generators implement it; strands keep a pointer to it.
#pragma once

namespace QUtils {

class HairGeneratorBase {
public:
    // Number of cross-section samples s of the side tables.
    virtual int getNumSides() = 0;  // 0
    // Vertex count of the strand with that primitive ID.
    virtual int getNumKnots(int strandId) { return getDefaultNumKnots(); }  // 1
    virtual int getDefaultNumKnots() = 0;  // 2
    // The s cosines and sines of the cross-section samples: sample j of vertex k is
    // P[k] + U[k] * cosines[j] + V[k] * sines[j].
    virtual void getSideTables(float*& cosines, float*& sines) = 0;  // 3
    // The same tables; the entry strands call.
    virtual void getStrandSideTables(float*& cosines, float*& sines) { getSideTables(cosines, sines); }  // 4
    // Non-zero: segments shade with the ribbon's facing normal alone.
    virtual int useFlatNormals() = 0;  // 5

protected:
    ~HairGeneratorBase() {}
};

}  // namespace QUtils
