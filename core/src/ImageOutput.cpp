// The stand-in's output image buffer and render-start hook.
#include "qutils/ImageOutput.h"

namespace QUtils {

// Keeps a rendered image in memory, along with write counters and a list of refreshed rectangles.
// The buffer's methods take one shared lock and the getters return copies, so writers and readers
// can run on different threads. A resize discards the pixels, counters and refresh list.
ImageBuffer::~ImageBuffer() = default;
RenderStartHook::~RenderStartHook() = default;
ColorProcessor::~ColorProcessor() = default;

void StandInImageBuffer::resize(int w, int h) {
    std::lock_guard<std::mutex> guard(lock);
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(size_t(width) * size_t(height), Color());
    writes = outside = 0;
    second = Color();
    refreshed.clear();
}

void StandInImageBuffer::setRect(int x0, int y0, int x1, int y1, const Color& color, const Color& secondColor) {
    std::lock_guard<std::mutex> guard(lock);
    ++writes;
    second = secondColor;
    // Rectangles are half-open: at width 4, x1 = 4 still fits and covers columns up to 3. One that
    // crosses an edge is dropped whole instead of clipped, though it already counts as a write and
    // has updated second.
    if (x0 < 0 || y0 < 0 || x1 > width || y1 > height) {
        ++outside;
        return;
    }
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = color;
}

void StandInImageBuffer::refresh(int x0, int y0, int x1, int y1) {
    std::lock_guard<std::mutex> guard(lock);
    refreshed.push_back({x0, y0, x1, y1});
}

Color StandInImageBuffer::pixel(int x, int y) {
    std::lock_guard<std::mutex> guard(lock);
    if (x < 0 || y < 0 || x >= width || y >= height) return Color();
    // Rows are stored one after another: at width 4, pixel (2, 1) is element 6.
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

long long StandInImageBuffer::writeCount() {
    std::lock_guard<std::mutex> guard(lock);
    return writes;
}

long long StandInImageBuffer::outsideWrites() {
    std::lock_guard<std::mutex> guard(lock);
    return outside;
}

Color StandInImageBuffer::lastSecond() {
    std::lock_guard<std::mutex> guard(lock);
    return second;
}

std::vector<StandInImageBuffer::Rect> StandInImageBuffer::refreshes() {
    std::lock_guard<std::mutex> guard(lock);
    return refreshed;
}

}  // namespace QUtils
