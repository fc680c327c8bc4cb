// How the GI renderer shows pixel values in the core's image buffer: each value goes through the
// sequence's colour processing (when there is one) and is written as the pixel's one-pixel
// rectangle, with black as the second colour. Pixels are numbered row by row over rows of width
// pixels.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class ColorProcessor;
class GIImageStore;
class ImageBuffer;

class GIImageDisplay {
public:
    // image and processor may be null.
    GIImageDisplay(int width, ImageBuffer* image, ColorProcessor* processor)
        : width(width), image(image), processor(processor) {}

    void show(int pixel, const Color& value) const;
    // Shows the store's value of every pixel that has samples of its own; for when no worker
    // runs. The workers' batches reach the image in no set order, so a pixel may end with an
    // older value than its last, and splats added after a pixel's last sample change it too.
    void showFinalValues(const GIImageStore& store) const;

private:
    const int width;
    ImageBuffer* const image;
    ColorProcessor* const processor;
};

}  // namespace QUtils
