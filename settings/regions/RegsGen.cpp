// The operations every region generator shares: grid layout, pass state and hand-out.
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qutils/RenderRegions.h"

namespace QUtils {

namespace {

int64_t ceilDiv(int64_t n, int64_t d) { return n / d + (n % d != 0 ? 1 : 0); }

}  // namespace

RegsGen::~RegsGen() {
    delete[] regions;
    pointCallback = nullptr;
}

int RegsGen::init(int left, int top, int width, int height, int a, int b, int mode) {
    this->left = left;
    this->top = top;
    imageWidth = width;
    imageHeight = height;
    if (regions) {
        freeRegions();
        current = 0;
    }
    count = 0;
    // Cells below one pixel (or fewer than one column or row) would divide by zero.
    if (width < 1 || height < 1 || a < 1 || b < 1) return -1;
    // Every region's right and bottom edge must be an int.
    if (int64_t(left) + width > INT_MAX || int64_t(top) + height > INT_MAX) return -1;
    int64_t cols, rowCount;
    if (mode == 0) {
        cols = ceilDiv(width, a);
        rowCount = ceilDiv(height, b);
        cellWidth = a;
        cellHeight = b;
    } else if (mode == 1) {
        cols = a;
        rowCount = b;
        cellWidth = width / a;
        cellHeight = height / b;
    } else {
        return -1;
    }
    // A huge image cut into tiny cells can hold more regions than an int counts.
    const int64_t total = cols * rowCount;
    if (total > INT_MAX) return -1;
    columns = static_cast<int>(cols);
    rows = static_cast<int>(rowCount);
    regions = new RenderRegion[total];
    count = static_cast<int>(total);
    return 0;
}

int RegsGen::freeRegions() {
    if (!regions) return -1;
    delete[] regions;
    regions = nullptr;
    return 0;
}

int RegsGen::getCurrent() { return current; }

int RegsGen::reset(int reverse) {
    for (int i = 0; i < count && regions; i++) regions[i].taken = 0;
    this->reverse = reverse;
    current = reverse ? count - 1 : 0;
    return 0;
}

RenderRegion* RegsGen::nextNearest(int& index) {
    if (!regions || count <= 0) return nullptr;
    int px = 0, py = 0;
    if (pointCallback) pointCallback->getReferencePoint(px, py);
    float best = std::numeric_limits<float>::infinity();
    int bestIndex = -1;
    // From the last region down with a strict comparison: ties go to the higher index.
    for (int i = count - 1; i >= 0; i--) {
        const RenderRegion& r = regions[i];
        if (r.taken) continue;
        const float dx = float(px) - float(int64_t(r.left) + r.right) * 0.5f;
        const float dy = float(py) - float(int64_t(r.top) + r.bottom) * 0.5f;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    index = bestIndex;
    if (bestIndex < 0) return nullptr;
    regions[bestIndex].taken = 1;
    return &regions[bestIndex];
}

RenderRegion* RegsGen::next(int& index) {
    if (pointCallback && pointCallback->preferNearest()) return nextNearest(index);
    if (!regions || count <= 0) return nullptr;
    const int step = reverse ? -1 : 1;
    // Before the first reset (current -1) there is nothing to hand out.
    for (int i = current; i >= 0 && i < count; i += step) {
        if (regions[i].taken) continue;
        current = i;
        regions[i].taken = 1;
        index = i;
        return &regions[i];
    }
    index = -1;
    return nullptr;
}

RenderRegion* RegsGen::findByKey(int key, int& index, int after) {
    if (!regions || count <= 0) return nullptr;
    for (int i = after < 0 ? 0 : after + 1; i < count; i++) {
        if (regions[i].key != key) continue;
        index = i;
        return &regions[i];
    }
    index = -1;
    return nullptr;
}

RenderRegion* RegsGen::getRegion(int index) {
    if (!regions || index < 0 || index >= count) return nullptr;
    return &regions[index];
}

void RegsGen::placeCell(int position, int column, int row) {
    // 64-bit sums: a cell of almost INT_MAX pixels past the first column would overflow.
    const int64_t x = int64_t(column) * cellWidth;
    const int64_t y = int64_t(row) * cellHeight;
    const bool lastColumn = column == columns - 1 || x + cellWidth > imageWidth;
    const bool lastRow = row == rows - 1 || y + cellHeight > imageHeight;
    RenderRegion& r = regions[position];
    r.width = lastColumn ? int(imageWidth - x) : cellWidth;
    r.height = lastRow ? int(imageHeight - y) : cellHeight;
    r.left = int(x) + left;
    r.top = int(y) + top;
    r.right = r.left + r.width;
    r.bottom = r.top + r.height;
    r.taken = 0;
    r.key = 0;
}

int RegsGen::copyName(const char* name, char* buffer, int size) {
    if (buffer && size > 0) std::strncpy(buffer, name, size_t(size));
    return 0;
}

}  // namespace QUtils
