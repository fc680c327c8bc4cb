// A 2x2 test image for the bitmap textures, registered with the stand-in core's bitmap buffers
// under a file name: pixel (column, row) colours a (0, 0), b (1, 0), c (0, 1), d (1, 1).
#pragma once

#include "qutils/BitmapBuffer.h"

namespace bitmaptest {

const QUtils::AColor pixelA(0.1f, 0.2f, 0.3f, 1.0f), pixelB(0.9f, 0.8f, 0.7f, 1.0f), pixelC(0.0f, 0.5f, 1.0f, 0.5f),
    pixelD(1.0f, 0.0f, 0.0f, 1.0f);

inline void addTestImage(const char* path) { QUtils::StandInBitmaps::addImage(path, 2, 2, {pixelA, pixelB, pixelC, pixelD}); }

}  // namespace bitmaptest
