/*
 * Reads the renderer's frame time, with 0 also when frame data is missing.
 */
#include "textures/single/common/FrameLists.h"

#include "qutils/QuilRenderer.h"

double frameTimeOf(QUtils::QuilRenderer* renderer) {
    QUtils::QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    return frame ? frame->frameTime : 0.0;
}
