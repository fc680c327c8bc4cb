// "EXT_QUIL_PER_PARTICLE_DATA": the per-particle values of a particle hit, answered by the hit's
// shade instance. Textures ask for it through the context's shadeInstance; the hit particle is
// the one the context's ray result names (IntersectionData::particleIndex).
#pragma once

#include "qutils/ShadeInterfaces.h"

namespace QUtils {

class QuilPerParticleDataInterface : public ShadeInterface {
public:
    static constexpr InterfaceID interfaceID = 2008062401;  // 0x77B099C1
    InterfaceID getInterfaceID() const override { return interfaceID; }
    const char* getInterfaceName() const override { return "EXT_QUIL_PER_PARTICLE_DATA"; }

    // The particle's diffuse colour (colour channel 1).
    virtual Color getParticleColor(QuilContext& rc) = 0;
    // Channels 0 acceleration, 1 colour, 2 emission, 3 to 7 user colours 1 to 5; black for any
    // other channel or a particle without a value.
    virtual Color getColorChannel(QuilContext& rc, int index) = 0;
    // Channels 0 age, 1 lifespan, 2 opacity, 4 to 8 user floats 1 to 5; 0 for any other channel
    // or a particle without a value.
    virtual float getFloatChannel(QuilContext& rc, int index) = 0;
};

}  // namespace QUtils
