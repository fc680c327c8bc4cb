/*
 * Turns fragments into pixel values for four channels, and fills and writes the raw buffers of two
 * of them. Normals and render IDs come from the fragment's own fields, so the samples stored by
 * addSample are not what the pixel shows. Coverage reads the weight, and node IDs the value stored
 * under the channel index. Each getPixelValue tolerates a null out and a null fragment.
 */
#include "channels/color/BasicCallbacks.h"

#include <cstring>

#include "qutils/Fragment.h"

namespace QUtils {

namespace {
// The count check must come before the cast: as a size_t, -1 would become a huge length. memset
// repeats one byte, so 0xFF in every byte of an int reads as -1.
void fillBytes(void* buffer, int count, size_t elementSize, int byte) {
    if (count > 0) std::memset(buffer, byte, size_t(count) * elementSize);
}
}  // namespace

void NormalChannelCallback::clearBuffer(void* buffer, int count) { fillBytes(buffer, count, sizeof(Vector), 0); }

void NormalChannelCallback::addSample(void* value, const void* sample) {
    *static_cast<Vector*>(value) = *static_cast<const Vector*>(sample);
}

void NormalChannelCallback::getPixelValue(void*, void*, void* out, const Fragment* accumulated,
                                          const Fragment* filtered, void*, int) {
    if (!out) return;
    // Without the fragment it needs, either branch leaves out untouched; the other channels here
    // write a default instead.
    if (filtering) {
        if (filtered) *static_cast<Vector*>(out) = filtered->normal;
    } else if (accumulated) {
        *static_cast<Vector*>(out) = accumulated->normal / accumulated->weight;
    }
}

void RenderIDChannelCallback::clearBuffer(void* buffer, int count) { fillBytes(buffer, count, sizeof(int), 0xFF); }

void RenderIDChannelCallback::addSample(void* value, const void* sample) {
    *static_cast<int*>(value) = *static_cast<const int*>(sample);
}

void RenderIDChannelCallback::getPixelValue(void*, void*, void* out, const Fragment* accumulated, const Fragment*,
                                            void*, int) {
    if (out) *static_cast<int*>(out) = accumulated ? accumulated->renderID : -1;
}

void CoverageChannelCallback::getPixelValue(void*, void*, void* out, const Fragment* accumulated, const Fragment*,
                                            void*, int) {
    if (out) *static_cast<float*>(out) = accumulated ? accumulated->weight : -1.0f;
}

void NodeIDChannelCallback::getPixelValue(void*, void*, void* out, const Fragment* accumulated, const Fragment*,
                                          void*, int channelIndex) {
    if (!out) return;
    int id = 0;
    if (accumulated) accumulated->getChannelValue(channelIndex, &id);
    *static_cast<int*>(out) = id;
}

}  // namespace QUtils
