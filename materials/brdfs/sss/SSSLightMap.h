// The pre-pass map owner of a subsurface material: the renderer makes the core's irradiance
// map through createMap, fills it in its pre-pass (the material's sampler computes each
// sample) and calls mapReady once it is complete, when the tree over its samples is built.
#pragma once

#include "materials/brdfs/sss/IlluminationMap.h"
#include "qutils/IrradianceMap.h"

namespace QUtils {

class QuilRenderer;

class SSSLightMap : public IrradianceMapOwner {
public:
    int rate = -1;       // pre-pass sampling rate (prepass_rate)
    int reserved = 1;
    int mapValue9 = 0;   // settings value 9 of the map
    int threads = 1;     // render threads the map serves
    float accuracy = 1.0f;
    int mapIndex = -1;   // index the renderer registered the owner under
    IlluminationMap illumination;

    // The map with the settings record below, initialised for `threads` threads.
    IrradianceMap* createMap() override;
    // The map's finishing call (0x7fff), then the tree over all of its samples.
    void mapReady(IrradianceMapReady& ready) override;

    // [0.4, 100.0, 0, 0.8, 0, 1, 15, 1, 0, mapValue9, 0, 0, 1, rate, rate, 0 x 7].
    IrradianceMapSettings settingsRecord() const;
    // Registers the owner with the renderer's map registry; mapIndex becomes its index (-1
    // without a registry).
    void registerWith(QuilRenderer* renderer);
};

}  // namespace QUtils
