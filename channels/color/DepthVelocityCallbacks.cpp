/*
 * Normalises depth and velocity samples and combines them into channel values. In addSample and
 * mergeWeighted the depth mode or the velocity filtering flag chooses between summing and
 * replacing, so it must not change while values are being built. Velocity samples also raise one
 * maximum that the render threads share.
 */
#include "channels/color/DepthVelocityCallbacks.h"

#include <cmath>
#include <cstring>

#include "qutils/Fragment.h"

namespace QUtils {

namespace {

// [0, 1]; NaN (an undefined 0/0) gives 0.
float clampUnit(float d) { return d > 1.0f ? 1.0f : (d > 0.0f ? d : 0.0f); }

// [-1, 1]; NaN gives 0.
float clampSigned(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : (v == v ? v : 0.0f)); }

}  // namespace

void ZDepthChannelCallback::clearBuffer(void* buffer, int count) {
    if (count > 0) std::memset(buffer, 0, size_t(count) * sizeof(float));
}

void ZDepthChannelCallback::initValue(void* value, int flag) {
    float start = 0.0f;
    if (mode == 2)
        start = 1e18f;
    else if (mode == 0 && flag)
        start = 1.0f;
    *static_cast<float*>(value) = start;
}

void ZDepthChannelCallback::addSample(void* value, const void* sample) {
    const float* zw = static_cast<const float*>(sample);
    // With black 0 and white 1000, z = -250 gives 0.25; at weight 0.5 in a mode other than 0 the
    // sample then adds 0.125. The clamp comes after the weighting and so bounds the weighted term.
    float d = (-zw[0] - depthBlack) / (depthWhite - depthBlack);
    if (mode) d *= zw[1];
    if (depthClamp) d = clampUnit(d);
    float& v = *static_cast<float*>(value);
    v = mode ? v + d : d;
}

void ZDepthChannelCallback::mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag,
                                          int mergeMode) {
    float& v = *static_cast<float*>(value);
    const float o = *static_cast<const float*>(other);
    if (mode == 2) {
        if (o < v) v = o;
    } else if (mode == 0 && mergeMode != 0) {
        // Merge mode 1 takes the other value unless keepFlag is set; other non-zero merge modes
        // leave v as it is.
        if (mergeMode == 1 && !keepFlag) v = o;
    } else {
        v += weight->intensity() * o;
    }
}

void ZDepthChannelCallback::scaleValue(void* value, const Color* weight, int) {
    if (mode != 2) *static_cast<float*>(value) *= weight->intensity();
}

void ZDepthChannelCallback::getPixelValue(void*, void*, void* out, const Fragment* accumulated,
                                          const Fragment* filtered, void*, int channelIndex) {
    if (!out) return;
    const Fragment* from = mode ? filtered : accumulated;
    float v = depthBlack;
    if (from) {
        from->getChannelValue(channelIndex, &v);
        // Only the accumulated value is divided by its fragment's weight: 0.75 at weight 3 gives
        // 0.25.
        if (!mode) v /= from->weight;
    }
    *static_cast<float*>(out) = v;
}

void VelocityChannelCallback::clearBuffer(void* buffer, int count) {
    if (count > 0) std::memset(buffer, 0, size_t(count) * sizeof(Vector));
}

void VelocityChannelCallback::initValue(void* value, int) { *static_cast<Vector*>(value) = Vector(0.0f, 0.0f, 0.0f); }

void VelocityChannelCallback::raiseRunningMax(float magnitude) {
    float seen = runningMax.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this store succeeds or another thread
    // has stored a value at least as large. Relaxed order is enough because no other data is
    // published through the maximum. A NaN magnitude compares false and is not stored.
    while (magnitude > seen && !runningMax.compare_exchange_weak(seen, magnitude, std::memory_order_relaxed)) {
    }
}

void VelocityChannelCallback::addSample(void* value, const void* sample) {
    Vector v = *static_cast<const Vector*>(sample);
    if (ignoreZ) v.z = 0.0f;
    // Taken after z is dropped and before the division, so the maximum is in the same units as
    // maxVelocity. With ignoreZ and maxVelocity 4, (3, -8, 20) records 8 and becomes (0.75, -2,
    // 0), which clampVelocity turns into (0.75, -1, 0).
    raiseRunningMax(std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    v = Vector(v.x / maxVelocity, v.y / maxVelocity, v.z / maxVelocity);
    if (clampVelocity) v = Vector(clampSigned(v.x), clampSigned(v.y), clampSigned(v.z));
    Vector& into = *static_cast<Vector*>(value);
    if (filtering)
        into += v;
    else
        into = v;
}

void VelocityChannelCallback::mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag,
                                            int mergeMode) {
    Vector& v = *static_cast<Vector*>(value);
    const Vector& o = *static_cast<const Vector*>(other);
    // Without filtering, a non-zero merge mode replaces v or keeps it and must return before the
    // weighted sum below.
    if (!filtering && mergeMode != 0) {
        if (mergeMode == 1 && !keepFlag) v = o;
        return;
    }
    v += o * weight->intensity();
}

void VelocityChannelCallback::scaleValue(void* value, const Color* weight, int) {
    *static_cast<Vector*>(value) *= weight->intensity();
}

}  // namespace QUtils
