// Pixel policies of the Z-depth and velocity channels, which do arithmetic on every sample.
#pragma once

#include <atomic>

#include "channels/common/ColorElementChannelCallback.h"

namespace QUtils {

// A value is one float. The raw sample is two floats: the hit's camera-space z (depth grows as z
// decreases) and the sample's weight. Mode (the channel's filtering): 0 takes the accumulated
// fragment, any other value the filtered one; 2 also starts at 1e18, keeps the nearer depth when
// merging and never scales.
class ZDepthChannelCallback : public NamedChannelCallback {
public:
    ZDepthChannelCallback() : NamedChannelCallback("ZDepth") {}
    void clearBuffer(void* buffer, int count) override;
    void initValue(void* value, int flag) override;
    // d = (-z - black) / (white - black), times the weight in modes other than 0, clamped to
    // [0, 1] when depthClamp is set (an undefined 0/0 depth becomes 0); added, or in mode 0 set.
    void addSample(void* value, const void* sample) override;
    void mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag, int mergeMode) override;
    void scaleValue(void* value, const Color* weight, int mergeMode) override;
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_FLOAT; }
    int getAlias() override { return 117; }
    int getFlag() override { return 0; }

    float depthBlack = 0.0f;
    float depthWhite = 1000.0f;
    int depthClamp = 1;
    int mode = 1;
};

// A value is a Vector: the hit's velocity over maxVelocity. runningMax keeps the largest
// unnormalised component magnitude seen by any render thread (an atomic maximum).
class VelocityChannelCallback : public NamedChannelCallback {
public:
    VelocityChannelCallback() : NamedChannelCallback("velocity") {}
    void clearBuffer(void* buffer, int count) override;
    void initValue(void* value, int flag) override;
    // z dropped with ignoreZ; components over maxVelocity, clamped to [-1, 1] with
    // clampVelocity (where 0/0 gives 0); added when filtering, else set.
    void addSample(void* value, const void* sample) override;
    void mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag, int mergeMode) override;
    void scaleValue(void* value, const Color* weight, int mergeMode) override;
    void getPixelValue(void*, void*, void* out, const Fragment* accumulated, const Fragment* filtered, void*,
                       int channelIndex) override {
        fragmentPixelValue<Vector>(out, accumulated, filtered, channelIndex, filtering);
    }
    int getDataType() override { return CHANNEL_VECTOR; }
    int getAlias() override { return 113; }
    int getFlag() override { return 0; }

    float getRunningMax() const { return runningMax.load(std::memory_order_relaxed); }

    float maxVelocity = 1.0f;
    int ignoreZ = 1;
    int clampVelocity = 1;
    int filtering = 1;

private:
    void raiseRunningMax(float magnitude);

    std::atomic<float> runningMax{0.0f};
};

}  // namespace QUtils
