#include "gi/engine/SampleBatch.h"

#include "gi/engine/GIImageStore.h"
#include "qutils/ImageOutput.h"

namespace QUtils {

void SampleBatch::addTo(GIImageStore& store) {
    for (int k = 0; k < count; ++k) entries[k].colour = store.addCameraSample(entries[k].pixel, entries[k].colour);
}

void SampleBatch::show() {
    for (int k = 0; k < count; ++k) {
        const int x = entries[k].pixel % width, y = entries[k].pixel / width;
        Color value = entries[k].colour;
        if (processor) value = processor->process(value, x, y, 0);
        if (image) image->setRect(x, y, x + 1, y + 1, value, Color(0.0f, 0.0f, 0.0f));
    }
    count = 0;
}

}  // namespace QUtils
