// Irradiance maps of the core: maps that materials own (an owner registered with the
// renderer makes its map and is told when it is complete), looked up on render threads
// through a sampler of the caller that computes new samples.
//
// The stand-in's default map interpolates nothing: every lookup computes a new sample through
// the caller's sampler, stores it in the calling thread's own store (sized when the map is
// initialised, so lookups allocate nothing and take no lock) and returns the sampler's colour
// unfiltered. A lookup from a thread outside the initialised count, or into a full store,
// still computes the colour but stores nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/plugin/PluginBase.h"
#include "qutils/Api.h"
#include "qutils/IrradianceSample.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;
class QuilSequenceData;

// The map's settings: 22 four-byte values whose roles the map's owner and the core agree on
// (floats at 0 to 3, integers after them).
struct IrradianceMapSettings {
    static constexpr int numWords = 22;
    uint32_t words[numWords] = {};
    QUIL_API void setFloat(int index, float value);
    QUIL_API float getFloat(int index) const;
    void setInt(int index, int value) { words[index] = uint32_t(value); }
    int getInt(int index) const { return int(words[index]); }
};

// Computes one new map sample at the context; record (may be null) is the sample's record.
class IrradianceSampler {
public:
    virtual ~IrradianceSampler() {}
    virtual Color sample(QuilContext& sc, void* reserved, IrradianceSampleRecord* record) = 0;
    virtual float getSampleWeight() { return 0.0f; }
};

// Visits stored samples; answer 0 to stop.
class EnumIrradianceSamplesCallback {
public:
    virtual ~EnumIrradianceSamplesCallback() {}
    virtual int addSample(IrradianceSampleRecord* record) = 0;
};

class QUIL_API IrradianceMap {
public:
    virtual ~IrradianceMap();
    // Keeps a copy of the settings words and sizes one sample store per render thread.
    virtual int init(int threads, const IrradianceMapSettings* settings, int flags) = 0;
    virtual Color lookup(QuilContext& sc, IrradianceSampler& sampler, float exponent, const Color& filter,
                         int flags) = 0;
    virtual void enumSamples(EnumIrradianceSamplesCallback& callback) = 0;
    virtual int getNumSamples() = 0;
    // The finishing call once the map is complete (owners pass 0x7fff).
    virtual void finish(int code) = 0;
};

// The stand-in's map (see above), with what tests read of it.
class QUIL_API DefaultIrradianceMap : public IrradianceMap {
public:
    static constexpr int samplesPerThread = 4096;

    int init(int threads, const IrradianceMapSettings* settings, int flags) override;
    Color lookup(QuilContext& sc, IrradianceSampler& sampler, float exponent, const Color& filter,
                 int flags) override;
    void enumSamples(EnumIrradianceSamplesCallback& callback) override;
    int getNumSamples() override;
    void finish(int code) override;

    const IrradianceMapSettings& getSettings() const { return settings; }
    int getNumThreads() const { return int(stores.size()); }
    int getNumSamples(int thread) const { return stores[thread].count; }
    int getFinishCalls() const { return finishCalls; }
    int getLastFinishCode() const { return lastFinishCode; }

private:
    // A line of its own: each thread's count is written on every lookup.
    struct alignas(64) Store {
        std::vector<IrradianceSampleRecord> records;
        int count = 0;
    };
    IrradianceMapSettings settings;
    std::vector<Store> stores;
    int finishCalls = 0;
    int lastFinishCode = 0;
};

QUIL_API IrradianceMap* newDefaultIrradianceMap();
QUIL_API void deleteDefaultIrradianceMap(IrradianceMap* map);

// The record the core hands to mapReady: the completed map first.
struct IrradianceMapReady {
    IrradianceMap* map;
};

// A material that owns a map. The core calls createMap when it makes the maps, mapReady when
// a map is complete and deleteMap when it frees it.
class QUIL_API IrradianceMapOwner {
public:
    virtual ~IrradianceMapOwner();
    virtual IrradianceMap* createMap() = 0;
    virtual void deleteMap(IrradianceMap* map) { deleteDefaultIrradianceMap(map); }
    virtual void passBegin(int pass, int threads) {}
    virtual void passEnd(int pass, int threads) {}
    // Calls the map's finishing operation with 0x7fff.
    virtual void mapReady(IrradianceMapReady& ready) { ready.map->finish(0x7fff); }
    virtual int getOwnerFlags() { return 0; }
};

// The renderer's registry of map owners, published in the sequence data under the stand-in
// core's own record ID. Registration and the map calls belong to render and frame begin and
// end; getMap is read by render threads. The stand-in core neither publishes a registry nor
// drives one: whoever publishes it (a scene of the tests) makes the core's calls, and must call
// deleteMaps at render end, before the owners go away; nothing else forgets an owner.
class QUIL_API IrradianceMapRegistry : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2026121303;  // the stand-in core's own record ID
    static constexpr int maxOwners = 16;

    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }

    // The owner's index (from 0): the one it has when it is registered already; -1 for null or
    // when the registry is full.
    int registerOwner(IrradianceMapOwner* owner);
    int getNumOwners() const { return numOwners; }
    // createMap of every owner that has no map yet.
    void createMaps();
    // mapReady of every owner with its map.
    void mapsReady();
    // Render end: deleteMap of every map, and the owners are forgotten (each render registers its
    // own).
    void deleteMaps();
    // The map of an index, or null.
    IrradianceMap* getMap(int index) const;

    static IrradianceMapRegistry* find(QuilSequenceData* sequence);

private:
    IrradianceMapOwner* owners[maxOwners] = {};
    IrradianceMap* maps[maxOwners] = {};
    int numOwners = 0;
};

// What a lookup point in rendering space is moved by to lie in the frame of the stored sample
// positions (the core's scene offset). The stand-in's maps store rendering-space points
// (shadePointF), so the offset is zero.
inline Vector irradianceSampleOffset(const QuilContext&) { return Vector(); }

// The map of an index for the context's renderer (render threads), or null.
QUIL_API IrradianceMap* getIrradianceMap(const QuilContext& sc, int index);

}  // namespace QUtils
