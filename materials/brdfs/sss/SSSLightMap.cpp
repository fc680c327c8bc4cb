/*
 * Ties an irradiance map to the illumination tree: registerWith enters this object as a map owner,
 * createMap supplies a map set up from one settings record, and mapReady turns the completed map
 * into the tree.
 */
#include "materials/brdfs/sss/SSSLightMap.h"

#include "qutils/QuilRenderer.h"

namespace QUtils {

IrradianceMapSettings SSSLightMap::settingsRecord() const {
    IrradianceMapSettings s;
    s.setFloat(0, 0.4f);
    s.setFloat(1, 100.0f);
    s.setFloat(2, 0.0f);
    s.setFloat(3, 0.8f);
    s.setInt(5, 1);
    s.setInt(6, 15);
    s.setInt(7, 1);
    s.setInt(9, mapValue9);
    s.setInt(12, 1);
    s.setInt(13, rate);
    s.setInt(14, rate);
    return s;
}

IrradianceMap* SSSLightMap::createMap() {
    IrradianceMap* map = newDefaultIrradianceMap();
    const IrradianceMapSettings settings = settingsRecord();
    map->init(threads, &settings, 1);
    return map;
}

void SSSLightMap::mapReady(IrradianceMapReady& ready) {
    // The map is finished before build enumerates its samples.
    ready.map->finish(0x7fff);
    illumination.build(*ready.map, accuracy);
}

void SSSLightMap::registerWith(QuilRenderer* renderer) {
    IrradianceMapRegistry* registry =
        renderer ? IrradianceMapRegistry::find(renderer->getSequenceData()) : nullptr;
    // Without a renderer or registry the index is -1.
    mapIndex = registry ? registry->registerOwner(this) : -1;
}

}  // namespace QUtils
