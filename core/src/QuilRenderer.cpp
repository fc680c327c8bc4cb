/*
 * Settles the blur sample count, publishes the default displacement and refreshes cached
 * parameters at frame start.
 */
#include "qutils/QuilRenderer.h"

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

// A request of 0 or less falls back to blurSamples; the result is at least 1.
int determineMotionBlurSamples(QuilSequenceData* sequence, int requested) {
    if (!sequence || !sequence->motionBlurOn) return 1;
    int samples = requested > 0 ? requested : sequence->blurSamples;
    return samples < 1 ? 1 : samples;
}

void QuilSequenceData::publishDefaultDisplacement() {
    // Checking first keeps repeated calls from adding it twice.
    if (getInterface(DefaultDisplacementSettings::interfaceID) != &defaultDisplacement)
        addInterface(&defaultDisplacement, 0);
}

void QuilPluginInterface::frameBegin(QuilRenderer* renderer) {
    QuilFrameData* frame = renderer ? renderer->getFrameData() : nullptr;
    if (paramList && frame) paramList->cacheParams(frame->frameTime, frame->originOffset);
}

}  // namespace QUtils
