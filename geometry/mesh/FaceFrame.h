// The UVW frame of one face: how the UVW point changes per unit of position along x, y and z,
// from the face's corners in space and in UVW.
#pragma once

#include "qutils/Types.h"

// From the edge vectors: e1 = P1 - P0, e2 = P2 - P0 in space, d1 = T1 - T0, d2 = T2 - T0 in
// UVW. Writes the frame's columns F0, F1, F2 and answers false, leaving frame alone, when the
// face has no area in space.
bool faceFrame(const QUtils::Vector& e1, const QUtils::Vector& e2, QUtils::Vector d1, QUtils::Vector d2,
               QUtils::Vector frame[3]);

inline bool faceFrame(const QUtils::Vector& p0, const QUtils::Vector& p1, const QUtils::Vector& p2,
                      const QUtils::Vector& t0, const QUtils::Vector& t1, const QUtils::Vector& t2,
                      QUtils::Vector frame[3]) {
    return faceFrame(p1 - p0, p2 - p0, t1 - t0, t2 - t0, frame);
}
