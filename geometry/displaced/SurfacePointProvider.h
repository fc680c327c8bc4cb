// The smoothed mesh's per-face patch object as displacement shading asks it: map-channel
// coordinates and frame at a point of the smoothed surface.
#pragma once

#include "qutils/Types.h"

struct BitSet;

namespace QUtils {

class SurfacePointProvider {
public:
    // Writes the UVW point and the three UVW frame vectors of map channel position `channel`
    // (vertexFlags: that channel's vertex bit set) at the face point with weights bary.
    // Cannot fail; `reserved` is 0.
    virtual void getSurfacePoint(Vector& uvw, Vector frame[3], int faceIndex, const float* bary, int channel,
                                 BitSet* vertexFlags, int reserved) = 0;

protected:
    ~SurfacePointProvider() {}
};

}  // namespace QUtils
