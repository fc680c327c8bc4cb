// The sample points of one mesh for SH baking, in world space: one per vertex, or one per normal
// slot in per-normal mode. Each has a position, the normal that weighs the cosine term and the
// normal along which ray origins are offset; the faces name their corners by sample index.
//
// Per vertex both normals are the sum of the mesh normals of every face corner at the vertex.
// Per normal the cosine normal is the slot's own mesh normal and the offset normal the summed
// normal of the slot's vertex, so a hard edge bakes each side with its own cosine while rays
// leave from the smoothed surface. Normals are summed unnormalised and normalised once, after
// the transform (by the cofactor matrix, so a mirroring transform flips them). A vertex or normal
// slot that no face uses has no normal sum (nor, per normal, a cosine normal): its normals stay
// zero, and such a point passes no cosine test.
#pragma once

#include <vector>

#include "qutils/Types.h"

class MeshInfo;

namespace QUtils {

struct ShSamplePoints {
    int sampleCount = 0;
    int faceCount = 0;
    std::vector<Vector> positions;
    std::vector<Vector> offsetNormals;
    // Per normal only; per vertex the cosine normals are the offset normals.
    std::vector<Vector> ownCosineNormals;
    // Three sample indices per face, borrowed from the mesh (its vertex or normal faces).
    const int* faceCorners = nullptr;

    // From a prepared mesh (MeshInfo::setup called) under the transform; false (nothing built)
    // for a mesh with faces but without normals or face arrays, or with a face corner that
    // names no vertex or no normal.
    bool build(MeshInfo& mesh, const Transform& tm, bool perNormal);
    const Vector* cosineNormals() const {
        return ownCosineNormals.empty() ? offsetNormals.data() : ownCosineNormals.data();
    }
};

}  // namespace QUtils
