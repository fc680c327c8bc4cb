/*
 * Combines and reads out the colour and alpha values of the object-select channel. Both take the
 * latest sample instead of adding, and both weight merges and scales by the average of the weight
 * colour, so colour and alpha stay in proportion. The colour's pixel value is then divided by the
 * filtered alpha, which undoes that common weighting; the alpha itself is read as stored.
 */
#include "channels/multimatte/ObjSelectCallbacks.h"

#include <cstring>

#include "qutils/Fragment.h"

namespace QUtils {

void ObjSelectChannelCallback::addSample(void* value, const void* sample) {
    *static_cast<Color*>(value) = *static_cast<const Color*>(sample);
}

void ObjSelectChannelCallback::mergeWeighted(void* value, const void* other, const Color* weight, int, int mergeMode) {
    Color& v = *static_cast<Color*>(value);
    const Color& o = *static_cast<const Color*>(other);
    // Mode 1 takes the other value unweighted. Otherwise the average counts: (1, 2, 3) merged with
    // (2, 4, 6) at weight (0.5, 1, 3), average 1.5, gives (4, 8, 12).
    if (mergeMode == 1)
        v = o;
    else
        v += o * weight->intensity();
}

void ObjSelectChannelCallback::scaleValue(void* value, const Color* weight, int mergeMode) {
    // In mode 1 values are replaced, not summed, so they are left unscaled.
    if (mergeMode != 1) *static_cast<Color*>(value) *= weight->intensity();
}

void ObjSelectChannelCallback::getPixelValue(void*, void*, void* out, const Fragment*, const Fragment* filtered,
                                             void*, int channelIndex) {
    if (!out || !filtered) return;
    Color c = *static_cast<Color*>(out);
    float alpha = 0.0f;
    filtered->getChannelValue(channelIndex, &c);
    filtered->getChannelValue(alphaChannelIndex, &alpha);
    // A colour of (4, 8, 12) with alpha 0.5 gives (8, 16, 24); alpha 0 skips the division and
    // leaves the colour as read.
    if (alpha != 0.0f) c /= alpha;
    *static_cast<Color*>(out) = c;
}

AColor ObjSelectChannelCallback::getAAColor(const void* value) {
    if (!considerForAA) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    return AColor(*static_cast<const Color*>(value), 0.0f);
}

void ObjSelectAlphaChannelCallback::clearBuffer(void* buffer, int count) {
    if (count > 0) std::memset(buffer, 0, size_t(count) * sizeof(float));
}

void ObjSelectAlphaChannelCallback::initValue(void* value, int) { *static_cast<float*>(value) = 0.0f; }

void ObjSelectAlphaChannelCallback::addSample(void* value, const void* sample) {
    *static_cast<float*>(value) = *static_cast<const float*>(sample);
}

void ObjSelectAlphaChannelCallback::mergeWeighted(void* value, const void* other, const Color* weight, int,
                                                  int mergeMode) {
    float& v = *static_cast<float*>(value);
    const float o = *static_cast<const float*>(other);
    // Follows the colour's rule, so the later division stays valid: 0.75 merged with 0.25 at
    // average 1.5 gives 1.125.
    if (mergeMode == 1)
        v = o;
    else
        v += weight->intensity() * o;
}

void ObjSelectAlphaChannelCallback::scaleValue(void* value, const Color* weight, int mergeMode) {
    if (mergeMode != 1) *static_cast<float*>(value) *= weight->intensity();
}

void ObjSelectAlphaChannelCallback::getPixelValue(void*, void*, void* out, const Fragment*, const Fragment* filtered,
                                                  void*, int channelIndex) {
    if (out && filtered) filtered->getChannelValue(channelIndex, out);
}

AColor ObjSelectAlphaChannelCallback::getAAColor(const void* value) {
    if (!considerForAA) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    return AColor(0.0f, 0.0f, 0.0f, *static_cast<const float*>(value));
}

}  // namespace QUtils
