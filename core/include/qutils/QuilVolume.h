// A volume a ray can travel in (the context's volume stack, QuilContext::volumes, and the
// volume behind a surface, BSDFSampler::getVolume).
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

class QuilVolume {
public:
    virtual ~QuilVolume() = default;
    // What the context's current ray picks up crossing the volume: the light it emits along the
    // ray and the share of light it lets through (per component, 1 = clear).
    virtual void evalSegment(const QuilContext& rc, Color& emission, Color& transmittance) = 0;
};

}  // namespace QUtils
