/*
 * Maps a pair of directions to a colour in a measured-BRDF image. setUp settles the block and row
 * counts and stores the bitmap pointer only once the blocks are known to tile the image; lookup
 * tests that pointer first, so a refused layout reads as black. A lookup expresses the half and
 * difference angles as fractions of their ranges, picks a theta_d and a phi_h block, and places
 * theta_h and phi_d inside them.
 */
#include "materials/brdfs/sampled/SampledTable.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/sampled/SampledMath.h"

namespace QUtils {

namespace {

using sampled::halfPi;
using sampled::pi;

// t held to 0 .. limit; NaN gives 0.
float clampedOffset(float t, float limit) { return t > 0.0f ? std::min(t, limit) : 0.0f; }

// acos of a cosine that rounding may have pushed past +-1.
float safeAcos(float c) { return std::acos(std::max(-1.0f, std::min(1.0f, c))); }

}  // namespace

SampledTable::Layout SampledTable::setUp(BitmapBufferInterface* buffer, int nThetaD, int nPhiD) {
    bitmap = nullptr;
    width = height = blockWidth = blockHeight = thetaDBlocks = phiDRows = 0;
    if (!buffer) return Layout::noBitmap;
    buffer->getSize(width, height);
    if (width <= 0 || height <= 0) return Layout::noDimensions;

    if (nThetaD != 0 || nPhiD > 1) {
        thetaDBlocks = nThetaD;
        phiDRows = nPhiD;
    } else {
        phiDRows = height;
        thetaDBlocks = width / height;
    }
    // A count of 0 or below cannot tile the image (and must not be divided by).
    if (thetaDBlocks <= 0 || phiDRows <= 0) return Layout::mismatch;
    // Integer division truncates, so the products below expose a remainder: width 100 with 3
    // blocks gives 33, and 3 x 33 = 99 is refused.
    blockWidth = width / thetaDBlocks;
    blockHeight = height / phiDRows;
    if (blockWidth * thetaDBlocks != width || blockHeight * phiDRows != height) return Layout::mismatch;
    bitmap = buffer;
    return Layout::ok;
}

Color SampledTable::lookup(const Vector& a, const Vector& b) const {
    if (!bitmap) return Color();
    const Vector h = normalize(a + b);
    const Vector t = normalize(Vector(h.y, -h.x, 0.0f));
    const Vector b2 = normalize(cross(h, t));

    float phiH = std::atan2(h.y, h.x) / pi * 0.5f;
    if (phiH < 0.0f) phiH += 1.0f;
    const float phiD = std::fabs(std::atan2(dot(b, b2), dot(b, t))) / pi;
    const float thetaH = safeAcos(h.z) / halfPi;
    const float thetaD = safeAcos(dot(h, b)) / halfPi;

    // A fraction of exactly 1 would name a block past the end: with 2 blocks, floor(1.0 x 2) = 2
    // is held to 1.
    const int i = sampled::heldIndex(std::floor(thetaD * float(thetaDBlocks)), thetaDBlocks);
    const float x = float(i * blockWidth) + clampedOffset(thetaH * float(blockWidth), float(blockWidth));
    const int j = sampled::heldIndex(std::floor(phiH * float(blockHeight)), blockHeight);
    const float y = float(j * phiDRows) + clampedOffset(phiD * float(phiDRows), float(phiDRows));
    return bitmap->getColorAtUV(x / float(width), y / float(height), 0).color;
}

}  // namespace QUtils
