// The reflection (or refraction) interpolation map that a glossy plug-in owns: the core makes
// it through the owner's createMap, interpolates glossy reflections from it, tells the owner
// when it is complete and frees it through deleteMap (the base's: deleteDefaultIrradianceMap).
// O supplies `InterpolationMapParams interpolationMap() const`.
#pragma once

#include "materials/brdfs/common/GlossyParams.h"
#include "qutils/IrradianceMap.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// A default map initialised for the parameters: the 22-word settings record (thresholds,
// samples, the sequence's irradiance-map multipass and interpolation mode, rates; multipass 1
// and mode 0 without sequence data) and one sample store per render thread (1 without sequence
// data).
IrradianceMap* makeInterpolationMap(const InterpolationMapParams& params, QuilSequenceData* sequence);
// The record makeInterpolationMap initialises its map with.
IrradianceMapSettings interpolationMapSettings(const InterpolationMapParams& params, QuilSequenceData* sequence);

// Registers the owner with the sequence's map registry, writing the notice to the log first;
// the owner's index, or -1 without a registry (or when it is full).
int registerInterpolationMap(IrradianceMapOwner* owner, QuilSequenceData* sequence, const char* notice);

template <class O>
class RefIMap : public IrradianceMapOwner {
public:
    explicit RefIMap(O* owner) : owner(owner) {}

    IrradianceMap* createMap() override { return makeInterpolationMap(owner->interpolationMap(), sequence); }

    // Stores the sequence and takes the index the registry gives.
    void registerWith(QuilSequenceData* data, const char* notice) {
        sequence = data;
        mapIndex = registerInterpolationMap(this, data, notice);
    }
    int getMapIndex() const { return mapIndex; }

private:
    int mapIndex = -1;
    O* owner;
    QuilSequenceData* sequence = nullptr;
};

}  // namespace QUtils
