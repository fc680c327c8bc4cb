/*
 * Implements the arithmetic of a channel whose value is one Color: values start at black, samples
 * add up, and merges and scales multiply per component. The keep flag and merge mode are ignored,
 * so a merge in mode 1 accumulates too.
 */
#include "channels/common/ColorElementChannelCallback.h"

#include <cstring>


namespace QUtils {

void ColorElementChannelCallback::clearBuffer(void* buffer, int count) {
    // The count test keeps a negative count from becoming a huge size_t.
    if (count > 0) std::memset(buffer, 0, size_t(count) * sizeof(Color));
}

void ColorElementChannelCallback::initValue(void* value, int) { *static_cast<Color*>(value) = Color(); }

void ColorElementChannelCallback::addSample(void* value, const void* sample) {
    *static_cast<Color*>(value) += *static_cast<const Color*>(sample);
}

void ColorElementChannelCallback::mergeWeighted(void* value, const void* other, const Color* weight, int, int) {
    *static_cast<Color*>(value) += *static_cast<const Color*>(other) * *weight;
}

void ColorElementChannelCallback::scaleValue(void* value, const Color* weight, int) {
    *static_cast<Color*>(value) *= *weight;
}

void ColorElementChannelCallback::applyColorMapping(Color* value, void*, ColorMapper* mapper, void*, double x, double y) {
    if (colorMapping && mapper) *value = mapper->mapColor(*value, x, y, 0);
}

}  // namespace QUtils
