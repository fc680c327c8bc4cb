// A worker's batch of light splats: added one by one without a lock and moved into the image
// store 1000 at a time under the renderer's accumulation lock, so that the shared lock is taken
// once per 1000 splats.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

namespace os {
class CriticalSection;
}
class GIImageStore;

class SplatBuffer {
public:
    static constexpr int capacity = 1000;

    SplatBuffer(GIImageStore& store, os::CriticalSection& lock) : store(store), lock(lock) {}
    SplatBuffer(const SplatBuffer&) = delete;
    SplatBuffer& operator=(const SplatBuffer&) = delete;

    // Flushes first when the buffer is full.
    void add(float x, float y, const Color& c, float weight);
    // Adds every entry to the store (which drops those outside the region) and empties the
    // buffer.
    void flush();
    int size() const { return count; }

private:
    struct Entry {
        float x, y;
        Color c;
        float weight;
    };

    GIImageStore& store;
    os::CriticalSection& lock;
    int count = 0;
    Entry entries[capacity];
};

}  // namespace QUtils
