// Pixel policies of the normals, render-ID, coverage and node-ID channels. The core feeds their
// raw samples; the pixel values come from the fragment fields (normal, render ID, weight) or,
// for node IDs, from the value stored for the channel.
#pragma once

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

// Floats cleared to 0; the pixel value is the accumulated fragment's weight.
class CoverageChannelCallback : public NamedChannelCallback {
public:
    CoverageChannelCallback() : NamedChannelCallback("Coverage") {}
    void clearBuffer(void* buffer, int count) override;
    void initValue(void* value, int) override;
    void addSample(void* value, const void* sample) override;
    // Replaces the value unless keepFlag is set; the weight and merge mode are not read.
    void mergeWeighted(void* value, const void* other, const Color*, int keepFlag, int) override;
    void scaleValue(void*, const Color*, int) override {}
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_FLOAT; }
    int getAlias() override { return 10; }
    int getFlag() override { return 0; }
};

// Integers cleared to -1; the pixel value is the one stored for the channel (0 without one).
class NodeIDChannelCallback : public NamedChannelCallback {
public:
    NodeIDChannelCallback() : NamedChannelCallback("ObjectID") {}
    void clearBuffer(void* buffer, int count) override;
    void initValue(void* value, int) override;
    void addSample(void* value, const void* sample) override;
    void mergeWeighted(void* value, const void* other, const Color*, int keepFlag, int) override;
    void scaleValue(void*, const Color*, int) override {}
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_INT; }
    int getAlias() override { return 116; }
    int getFlag() override { return 0; }
};

}  // namespace QUtils
