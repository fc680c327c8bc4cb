// The ready-made callbacks of colour-valued channels: a value is a Color; samples add, merges and
// scales go per component, and the pixel value is the filtered fragment's colour or the
// accumulated fragment's colour divided by its weight.
#pragma once

#include "channels/common/RenderChannelBase.h"
#include "qutils/Fragment.h"
#include "qutils/RenderChannels.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

// The pixel value of a channel whose fragments hold a T (Color, Vector) for it: with filtering the
// filtered fragment's value, undivided; with filtering 0 the accumulated fragment's value divided
// per component by its weight, unguarded. out keeps its contents when the fragment needed is
// absent, and nothing is written to a null out.
template <class T>
void fragmentPixelValue(void* out, const Fragment* accumulated, const Fragment* filtered, int channelIndex,
                        int filtering) {
    if (!out) return;
    T* result = static_cast<T*>(out);
    if (filtering) {
        if (filtered) filtered->getChannelValue(channelIndex, result);
        return;
    }
    if (!accumulated) return;
    T v = *result;
    accumulated->getChannelValue(channelIndex, &v);
    *result = v / accumulated->weight;
}

// A callback with a display name (null when it holds no text) whose empty hook and colour
// mapping do nothing: the base of the callbacks that are not colour elements.
class NamedChannelCallback : public RegionChannelCallback {
public:
    explicit NamedChannelCallback(const char* defaultName) : name(defaultName) {}
    void emptyHook(void*, void*) override {}
    void applyColorMapping(Color*, void*, ColorMapper*, void*, double, double) override {}
    const char* getName() override { return name.ptr(); }

    CharString name;
};

class ColorElementChannelCallback : public RegionChannelCallback {
public:
    void clearBuffer(void* buffer, int count) override;
    void initValue(void* value, int flag) override;
    void addSample(void* value, const void* sample) override;
    void mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag, int mergeMode) override;
    void scaleValue(void* value, const Color* weight, int mergeMode) override;
    void emptyHook(void*, void*) override {}
    void applyColorMapping(Color* value, void* a, ColorMapper* mapper, void* b, double x, double y) override;
    // fragmentPixelValue of the colour: a weight of 0 gives the floating-point result of the
    // division.
    void getPixelValue(void*, void*, void* out, const Fragment* accumulated, const Fragment* filtered, void*,
                       int channelIndex) override {
        fragmentPixelValue<Color>(out, accumulated, filtered, channelIndex, filtering);
    }
    int getDataType() override { return CHANNEL_COLOR; }
    int getAlias() override { return alias; }
    const char* getName() override { return name.ptr(); }
    int getFlag() override { return 0; }

    CharString name{"Color element"};
    int alias = 1000;
    bool colorMapping = false;
    int filtering = 1;
};

// Takes part in anti-aliasing with its colour.
class ColorElementChannelCallbackWithAA : public ColorElementChannelCallback {
public:
    AColor getAAColor(const void* value) override { return AColor(*static_cast<const Color*>(value), 0.0f); }
};

}  // namespace QUtils
