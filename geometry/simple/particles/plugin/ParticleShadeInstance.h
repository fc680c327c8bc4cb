// Shade instance of particle hits: the placement answers of the instance base plus
// "EXT_QUIL_PER_PARTICLE_DATA", which reads the hit particle's colours and scalars (loaded once
// when the owning primitive or generator is made). The moving variant also answers the hit
// particle's world velocity over the frame's blur interval.
//
// Particle numbers count from list element 1 (element 0 of every list is never rendered): the
// particle with number n reads element n + 1. Render threads only read.
#pragma once

#include "geometry/mesh/BaseShadeInstance.h"
#include "geometry/simple/particles/plugin/ParticleData.h"
#include "qutils/PerParticleData.h"

class GeomParticleSystem;

namespace QUtils {

template <int Moving>
class ParticleShadeInstance final : public BaseShadeInstance<Moving>, public QuilPerParticleDataInterface {
public:
    ParticleShadeInstance(int sampleIndex, BaseInstance* instance) : BaseShadeInstance<Moving>(sampleIndex, instance) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    // Static: none. Moving: the particle's world velocity times the frame's blur interval.
    Vector getVelocity(QuilContext& rc) override;
    Color getParticleColor(QuilContext& rc) override { return getColorChannel(rc, 1); }
    Color getColorChannel(QuilContext& rc, int index) override;
    float getFloatChannel(QuilContext& rc, int index) override;

    // The shading channels at the time of this instance's sample.
    void loadData(GeomParticleSystem* plugin);
    // loadData, then the velocities at that time turned into world space.
    void loadMovingData(GeomParticleSystem* plugin);

    ParticleData data;
    RefArray<Vector> velocities;

private:
    double sampleTime() const;
    QuilRenderer* renderer = nullptr;
};

// The particle number of the context's hit, -1 when the hit names none.
int hitParticle(const QuilContext& rc);

extern template class ParticleShadeInstance<0>;
extern template class ParticleShadeInstance<1>;

}  // namespace QUtils
