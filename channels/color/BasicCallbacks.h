// Pixel policies of the normals, render-ID, coverage and node-ID channels. The core feeds their
// raw samples; the pixel values come from the fragment fields (normal, render ID, weight) or,
// for node IDs, from the value stored for the channel.
#pragma once

#include <cstring>

#include "channels/common/ColorElementChannelCallback.h"

namespace QUtils {

// Vectors; nothing accumulates (the value is the last sample).
class NormalChannelCallback : public NamedChannelCallback {
public:
    NormalChannelCallback() : NamedChannelCallback("Normals") {}
    void clearBuffer(void* buffer, int count) override;
    void initValue(void*, int) override {}
    void addSample(void* value, const void* sample) override;
    void mergeWeighted(void*, const void*, const Color*, int, int) override {}
    void scaleValue(void*, const Color*, int) override {}
    // filtering: the filtered fragment's normal; 0: the accumulated normal over its weight.
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_VECTOR; }
    int getAlias() override { return 123; }
    int getFlag() override { return 1; }

    int filtering = 1;
};

// Integers cleared to -1; the pixel value is the accumulated fragment's render ID.
class RenderIDChannelCallback : public NamedChannelCallback {
public:
    RenderIDChannelCallback() : NamedChannelCallback("RenderID") {}
    void clearBuffer(void* buffer, int count) override;
    void initValue(void*, int) override {}
    void addSample(void* value, const void* sample) override;
    void mergeWeighted(void*, const void*, const Color*, int, int) override {}
    void scaleValue(void*, const Color*, int) override {}
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_INT; }
    int getAlias() override { return 114; }
    int getFlag() override { return 1; }
};

// A value of type T that each sample and each merge without keepFlag replaces; cleared with
// clearByte in every byte, started at 0, never scaled.
template <class T, int clearByte>
class ReplacedValueCallback : public NamedChannelCallback {
public:
    using NamedChannelCallback::NamedChannelCallback;
    void clearBuffer(void* buffer, int count) override {
        if (count > 0) std::memset(buffer, clearByte, size_t(count) * sizeof(T));
    }
    void initValue(void* value, int) override { *static_cast<T*>(value) = T(0); }
    void addSample(void* value, const void* sample) override { *static_cast<T*>(value) = *static_cast<const T*>(sample); }
    // The weight and merge mode are not read.
    void mergeWeighted(void* value, const void* other, const Color*, int keepFlag, int) override {
        if (!keepFlag) *static_cast<T*>(value) = *static_cast<const T*>(other);
    }
    void scaleValue(void*, const Color*, int) override {}
    int getFlag() override { return 0; }
};

// Floats cleared to 0; the pixel value is the accumulated fragment's weight.
class CoverageChannelCallback : public ReplacedValueCallback<float, 0> {
public:
    CoverageChannelCallback() : ReplacedValueCallback("Coverage") {}
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_FLOAT; }
    int getAlias() override { return 10; }
};

// Integers cleared to -1; the pixel value is the one stored for the channel (0 without one).
class NodeIDChannelCallback : public ReplacedValueCallback<int, 0xFF> {
public:
    NodeIDChannelCallback() : ReplacedValueCallback("ObjectID") {}
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_INT; }
    int getAlias() override { return 116; }
};

}  // namespace QUtils
