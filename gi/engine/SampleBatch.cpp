/*
 * Puts queued samples in the store, then displays the colours it returned; addTo must precede
 * show, which empties the batch.
 */
#include "gi/engine/SampleBatch.h"

#include "gi/engine/GIImageStore.h"

namespace QUtils {

void SampleBatch::addTo(GIImageStore& store) {
    for (int k = 0; k < count; ++k) entries[k].colour = store.addCameraSample(entries[k].pixel, entries[k].colour);
}

void SampleBatch::show() {
    for (int k = 0; k < count; ++k) display.show(entries[k].pixel, entries[k].colour);
    count = 0;
}

}  // namespace QUtils
