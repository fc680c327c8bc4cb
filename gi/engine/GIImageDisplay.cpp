/*
 * Writes single pixel values, or all sampled pixels of a store, to the image buffer, and writes
 * nothing when there is no image.
 */
#include "gi/engine/GIImageDisplay.h"

#include "gi/engine/GIImageStore.h"
#include "qutils/ImageOutput.h"

namespace QUtils {

void GIImageDisplay::show(int pixel, const Color& value) const {
    // At width 640, pixel 645 is x = 5, y = 1.
    const int x = pixel % width, y = pixel / width;
    const Color shown = processor ? processor->process(value, x, y, 0) : value;
    if (image) image->setRect(x, y, x + 1, y + 1, shown, Color(0.0f, 0.0f, 0.0f));
}

void GIImageDisplay::showFinalValues(const GIImageStore& store) const {
    if (!image) return;
    for (int i = 0; i < store.pixelCount(); ++i)
        if (store.sampleCount(i) > 0) show(i, store.pixelValue(i));
}

}  // namespace QUtils
