// The stand-in's irradiance maps and the registry of their owners.
#include "qutils/IrradianceMap.h"

#include <cstring>

#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// Provides irradiance lookups that keep their samples per thread, and a registry that runs the
// life of maps through their owners. init sizes the stores, lookup fills them, and the enumeration
// and count read them back. In the registry, owners register first; then createMaps builds,
// mapsReady announces, and deleteMaps returns each map to its owner. Float settings are kept as
// raw bits in the settings words.
void IrradianceMapSettings::setFloat(int index, float value) { std::memcpy(&words[index], &value, 4); }

float IrradianceMapSettings::getFloat(int index) const {
    float value;
    std::memcpy(&value, &words[index], 4);
    return value;
}

IrradianceMap::~IrradianceMap() {}
IrradianceMapOwner::~IrradianceMapOwner() {}

int DefaultIrradianceMap::init(int threads, const IrradianceMapSettings* values, int) {
    settings = values ? *values : IrradianceMapSettings();
    // There is at least one store, even for a thread count of zero. Storage is allocated here in
    // full, so lookup can write by index without growing a vector.
    stores.assign(size_t(threads > 0 ? threads : 1), Store());
    for (Store& store : stores) store.records.resize(samplesPerThread);
    return 1;
}

Color DefaultIrradianceMap::lookup(QuilContext& sc, IrradianceSampler& sampler, float, const Color&, int) {
    IrradianceSampleRecord record = {};
    record.point = sc.shadePointF;
    const Color colour = sampler.sample(sc, nullptr, &record);
    const int thread = sc.threadIndex;
    // Choosing the store by thread index lets threads with different indexes record without a
    // lock. An index out of range or a full store loses just the record; the colour is still
    // returned.
    if (thread >= 0 && thread < int(stores.size())) {
        Store& store = stores[size_t(thread)];
        if (store.count < samplesPerThread) store.records[size_t(store.count++)] = record;
    }
    return colour;
}

void DefaultIrradianceMap::enumSamples(EnumIrradianceSamplesCallback& callback) {
    for (Store& store : stores)
        for (int i = 0; i < store.count; ++i)
            if (!callback.addSample(&store.records[size_t(i)])) return;
}

int DefaultIrradianceMap::getNumSamples() {
    int total = 0;
    for (const Store& store : stores) total += store.count;
    return total;
}

void DefaultIrradianceMap::finish(int code) {
    ++finishCalls;
    lastFinishCode = code;
}

IrradianceMap* newDefaultIrradianceMap() { return new DefaultIrradianceMap(); }

void deleteDefaultIrradianceMap(IrradianceMap* map) { delete map; }

int IrradianceMapRegistry::registerOwner(IrradianceMapOwner* owner) {
    if (!owner) return -1;
    // Registering again returns the existing index, so an owner holds one slot. That index is the
    // one getMap expects.
    for (int i = 0; i < numOwners; ++i)
        if (owners[i] == owner) return i;
    if (numOwners >= maxOwners) return -1;
    owners[numOwners] = owner;
    maps[numOwners] = nullptr;
    return numOwners++;
}

void IrradianceMapRegistry::createMaps() {
    // Existing maps are kept, so a second call fills in only the slots that are still empty.
    for (int i = 0; i < numOwners; ++i)
        if (!maps[i]) maps[i] = owners[i]->createMap();
}

void IrradianceMapRegistry::mapsReady() {
    for (int i = 0; i < numOwners; ++i)
        if (maps[i]) {
            IrradianceMapReady ready = {maps[i]};
            owners[i]->mapReady(ready);
        }
}

void IrradianceMapRegistry::deleteMaps() {
    for (int i = 0; i < numOwners; ++i) {
        // The map goes back to the owner that created it. Emptying the registry also voids the
        // indexes handed out, so owners have to register again before the next createMaps.
        if (maps[i]) owners[i]->deleteMap(maps[i]);
        maps[i] = nullptr;
        owners[i] = nullptr;
    }
    numOwners = 0;
}

IrradianceMap* IrradianceMapRegistry::getMap(int index) const {
    return index >= 0 && index < numOwners ? maps[index] : nullptr;
}

IrradianceMapRegistry* IrradianceMapRegistry::find(QuilSequenceData* sequence) {
    return sequence ? static_cast<IrradianceMapRegistry*>(sequence->getInterface(ID)) : nullptr;
}

IrradianceMap* getIrradianceMap(const QuilContext& sc, int index) {
    IrradianceMapRegistry* registry =
        sc.renderer ? IrradianceMapRegistry::find(sc.renderer->getSequenceData()) : nullptr;
    return registry ? registry->getMap(index) : nullptr;
}

}  // namespace QUtils
