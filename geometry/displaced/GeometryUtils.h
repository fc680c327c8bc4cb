// Small helpers that every geometry library compiles: the axis normals of box faces.
#pragma once

#include "qutils/RayRecord.h"
#include "qutils/Types.h"

namespace QUtils {

// Face 0 to 5 of a box: (-1, 0, 0), (1, 0, 0), (0, -1, 0), (0, 1, 0), (0, 0, -1), (0, 0, 1);
// any other index gives the zero vector.
inline Vector boxFaceNormal(int face) {
    static const Vector normals[6] = {Vector(-1, 0, 0), Vector(1, 0, 0), Vector(0, -1, 0),
                                      Vector(0, 1, 0),  Vector(0, 0, -1), Vector(0, 0, 1)};
    return face >= 0 && face < 6 ? normals[face] : Vector();
}

// The normal of the box face a single ray's hit records as its face index, and of a lane of a
// ray bundle's hit records.
inline Vector boxFaceNormal(const RayRecord& hit) { return boxFaceNormal(hit.faceIndex); }
inline Vector boxFaceNormal(const RayRecord* lanes, int lane) { return boxFaceNormal(lanes[lane].faceIndex); }

}  // namespace QUtils
