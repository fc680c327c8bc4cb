// A worker's batch of light splats: added one by one without a lock and moved into the image
// store 1000 at a time under the renderer's accumulation lock, so that the shared lock is taken
// once per 1000 splats. A worker's pending pixel samples go in under the same lock, just before
// the splats: every sample then meets the light sums it would have met added on its own.
#pragma once

#include <cstdint>

#include "qutils/Types.h"

namespace QUtils {

namespace os {
class CriticalSection;
}
class GIImageStore;
class SampleBatch;

class SplatBuffer {
public:
    static constexpr int capacity = 1000;

    // samples: the worker's pixel samples (null: none), moved with every flush.
    SplatBuffer(GIImageStore& store, os::CriticalSection& lock, SampleBatch* samples = nullptr)
        : store(store), lock(lock), samples(samples) {}
    SplatBuffer(const SplatBuffer&) = delete;
    SplatBuffer& operator=(const SplatBuffer&) = delete;

    // Flushes first when the buffer is full.
    void add(float x, float y, const Color& c, float weight);
    // Adds the pending samples, then every entry, to the store (which drops splats outside the
    // region), empties the buffer and shows the samples.
    void flush();
    // Flushes only when the lock is free at once; answers whether it did. A worker whose batch
    // can wait renders on instead of waiting for another worker's flush.
    bool tryFlush();
    int size() const { return count; }
    // Nanoseconds the flushes waited for the lock.
    uint64_t waitedNs() const { return waited; }

private:
    bool pending() const;
    // With the lock held: moves the samples and splats into the store and leaves the lock.
    void moveIntoStoreAndLeave();

    struct Entry {
        float x, y;
        Color c;
        float weight;
    };

    GIImageStore& store;
    os::CriticalSection& lock;
    SampleBatch* const samples;
    int count = 0;
    uint64_t waited = 0;
    Entry entries[capacity];
};

}  // namespace QUtils
