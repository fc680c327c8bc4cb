/*
 * Answers shading queries about the particle a ray hit from lists that are filled beforehand.
 * loadData or loadMovingData has to run first: it stores the renderer and reads the lists at the
 * time of this instance's sample. A query then takes the particle number from the context and
 * looks up its element, and a missing hit, list or element gives a zero value.
 */
#include "geometry/simple/particles/plugin/ParticleShadeInstance.h"

#include "geometry/mesh/SharedArrays.h"
#include "geometry/simple/particles/plugin/GeomParticleSystem.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

// Element n + 1 of the list, or the zero value when the list has none.
template <class T>
T elementOf(const RefArray<T>& list, int particle) {
    // With a count of 5, particles 0 to 3 read elements 1 to 4, and particle 4 gets the zero
    // value.
    if (particle < 0 || particle + 1 >= list.count || !list.data) return T();
    return list.data[particle + 1];
}

}  // namespace

int hitParticle(const QuilContext& rc) { return rc.rayResult ? rc.rayResult->particleIndex[0] : -1; }

template <int Moving>
PluginInterface* ParticleShadeInstance<Moving>::getInterface(InterfaceID id) {
    if (id == QuilPerParticleDataInterface::interfaceID) return static_cast<QuilPerParticleDataInterface*>(this);
    return BaseShadeInstance<Moving>::getInterface(id);
}

template <int Moving>
Vector ParticleShadeInstance<Moving>::getVelocity(QuilContext& rc) {
    if (!Moving || !renderer) return Vector();
    const QuilFrameData* frame = renderer->getFrameData();
    // Turns a speed into the distance covered while blurring: an interval from 0.25 to 0.75 halves
    // the velocity.
    return elementOf(velocities, hitParticle(rc)) * float(frame->blurEnd - frame->blurStart);
}

template <int Moving>
Color ParticleShadeInstance<Moving>::getColorChannel(QuilContext& rc, int index) {
    if (index < 0 || index >= ParticleData::colorChannels) return Color();
    return elementOf(data.colors[index], hitParticle(rc));
}

template <int Moving>
float ParticleShadeInstance<Moving>::getFloatChannel(QuilContext& rc, int index) {
    // Channel 3 has no list; 4 to 8 are the user floats.
    if (index < 0 || index == 3 || index > 8) return 0.0f;
    // The gap at 3 is closed up here, so channel 4 reads list 3 and channel 8 reads list 7.
    return elementOf(data.floats[index < 3 ? index : index - 1], hitParticle(rc));
}

template <int Moving>
double ParticleShadeInstance<Moving>::sampleTime() const {
    const BaseInstance* inst = this->instance;
    return this->sampleIndex < inst->sampleCount ? inst->sampleTimes[this->sampleIndex] : 0.0;
}

template <int Moving>
void ParticleShadeInstance<Moving>::loadData(GeomParticleSystem* plugin) {
    renderer = plugin->getRenderer();
    plugin->readParticleData(data, sampleTime());
}

template <int Moving>
void ParticleShadeInstance<Moving>::loadMovingData(GeomParticleSystem* plugin) {
    loadData(plugin);
    RefArray<Vector> local;
    plugin->readVelocities(local, sampleTime());
    allocateRefArray(velocities, local.count);
    const BaseInstance* inst = this->instance;
    if (this->sampleIndex >= inst->sampleCount) return;
    const Matrix& m = inst->sampleTransforms[this->sampleIndex].m;
    // The matrix alone is applied, since a translation does not change a velocity. Element 0 is
    // skipped because no particle number leads to it.
    for (int i = 1; i < local.count; ++i) velocities.data[i] = m * local.data[i];
}

template class ParticleShadeInstance<0>;
template class ParticleShadeInstance<1>;

}  // namespace QUtils
