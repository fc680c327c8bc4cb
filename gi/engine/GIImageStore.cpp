/*
 * Accumulates camera samples and splats in two separate arrays and combines them only when a pixel
 * is read. Camera sums are divided by the pixel's own count, splat sums by the count of the whole
 * image, so each new sample anywhere also lowers the share of earlier splats.
 */
#include "gi/engine/GIImageStore.h"

#include <climits>
#include <cmath>
#include <new>

#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

float splatScaleFor(int width, float fov) {
    const float w = float(width);
    // For width 100 and a field of view of pi / 2, t is 2 and the scale about 15708; a zero field
    // of view divides by zero and ends as 0.
    const float t = 2.0f * std::tan(fov / 2.0f);
    const float scale = w * w * 6.2831855f / (t * t);
    return std::isfinite(scale) ? scale : 0.0f;
}

}  // namespace

std::unique_ptr<GIImageStore> GIImageStore::create(const QuilFrameData& frame) {
    const int width = frame.region.width > 0 ? frame.region.width : 0;
    const int height = frame.region.height > 0 ? frame.region.height : 0;
    // Dividing avoids overflowing the product: 65536 x 32768 is refused because INT_MAX / 32768 is
    // 65535.
    if (height > 0 && width > INT_MAX / height) return nullptr;
    std::unique_ptr<GIImageStore> store(
        new (std::nothrow) GIImageStore(width, height, frame.region.x0, frame.region.y0, splatScaleFor(width, frame.fov)));
    if (!store) return nullptr;
    const size_t n = size_t(width) * size_t(height);
    // The trailing parentheses zero the sums, which are only ever added to.
    store->light.reset(new (std::nothrow) GILightSum[n]());
    store->camera.reset(new (std::nothrow) GICameraSum[n]());
    if (!store->light || !store->camera) return nullptr;
    return store;
}

GIImageStore::GIImageStore(int width, int height, int x0, int y0, float scale)
    : w(width), h(height), x0(x0), y0(y0), scale(scale) {}

Color GIImageStore::addCameraSample(int i, const Color& c) {
    GICameraSum& sum = camera[i];
    sum.r += c.r;
    sum.g += c.g;
    sum.b += c.b;
    // Writers hold the lock, so a plain read is enough; the atomic store is for sampleCount, which
    // reads without it.
    __atomic_store_n(&sum.count, sum.count + 1, __ATOMIC_RELAXED);
    ++samples;
    return pixelValue(i);
}

Color GIImageStore::pixelValue(int i) const {
    Color value;
    if (samples > 0) {
        const float share = scale / float(samples);
        value = Color(light[i].r, light[i].g, light[i].b) * share;
    }
    const GICameraSum& own = camera[i];
    if (own.count != 0) value += Color(own.r, own.g, own.b) / float(own.count);
    return value;
}

void GIImageStore::addSplat(float x, float y, const Color& c, float weight) {
    // Relative to the region, in double precision: NaN and infinities fail both tests, and
    // truncation below only ever sees a value within [0, w) x [0, h).
    const double dx = double(x) - x0, dy = double(y) - y0;
    if (!(dx >= 0.0 && dx < w && dy >= 0.0 && dy < h)) return;
    GILightSum& sum = light[int(dy) * w + int(dx)];
    sum.r += c.r;
    sum.g += c.g;
    sum.b += c.b;
    sum.weight += weight;
}

}  // namespace QUtils
