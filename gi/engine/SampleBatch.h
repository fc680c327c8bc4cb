// A worker's pixel samples on their way into the image store: added one by one without a lock,
// moved into the store together under the renderer's accumulation lock (by the worker's splat
// buffer, ahead of its splats), then shown in the core's image buffer once the lock is left.
// Each sample's pixel value is read right after its own addition, so the store's sums and the
// values shown are those of samples added one at a time in the same order. Batches of different
// workers reach the image in no set order; the renderer shows every pixel's final value once
// the frame's workers are done.
#pragma once

#include "gi/engine/GIImageDisplay.h"
#include "qutils/Types.h"

namespace QUtils {

class ColorProcessor;
class GIImageStore;
class ImageBuffer;

class SampleBatch {
public:
    // Room for four of the workers' check intervals: a worker that finds the lock busy keeps its
    // samples for a later check.
    static constexpr int capacity = 4096;

    // Values go to image (may be null) through processor (may be null); pixels are numbered
    // row by row over rows of width pixels.
    SampleBatch(int width, ImageBuffer* image, ColorProcessor* processor)
        : display(width, image, processor) {}
    SampleBatch(const SampleBatch&) = delete;
    SampleBatch& operator=(const SampleBatch&) = delete;

    // The batch must not be full.
    void add(int pixel, const Color& c) { entries[count++] = {pixel, c}; }
    bool full() const { return count >= capacity; }
    bool roomFor(int more) const { return count + more <= capacity; }
    int size() const { return count; }

    // With the accumulation lock held: adds the samples in order, each one's colour replaced by
    // its pixel's new value.
    void addTo(GIImageStore& store);
    // Without the lock: writes the values into the image buffer and empties the batch.
    void show();

private:
    struct Entry {
        int pixel;
        Color colour;
    };

    const GIImageDisplay display;
    int count = 0;
    Entry entries[capacity];
};

}  // namespace QUtils
