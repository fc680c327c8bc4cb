// The three callbacks of the object-select channel: the selected surfaces' colour, a white
// filter colour and a float alpha, all with alias 1000. Samples replace the value.
#pragma once

#include "channels/common/ColorElementChannelCallback.h"

namespace QUtils {

// Colour over alpha: the pixel colour is divided by the alpha channel's value unless that is 0.
class ObjSelectChannelCallback : public ColorElementChannelCallback {
public:
    void addSample(void* value, const void* sample) override;
    // mergeMode 1 replaces; otherwise weighted by avg(weight).
    void mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag, int mergeMode) override;
    void scaleValue(void* value, const Color* weight, int mergeMode) override;
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    AColor getAAColor(const void* value) override;

    int alphaChannelIndex = -1;
    int considerForAA = 0;
};

class ObjSelectFilterChannelCallback : public ColorElementChannelCallback {};

class ObjSelectAlphaChannelCallback : public NamedChannelCallback {
public:
    ObjSelectAlphaChannelCallback() : NamedChannelCallback("Alpha element") {}
    void clearBuffer(void* buffer, int count) override;
    void initValue(void* value, int flag) override;
    void addSample(void* value, const void* sample) override;
    void mergeWeighted(void* value, const void* other, const Color* weight, int keepFlag, int mergeMode) override;
    void scaleValue(void* value, const Color* weight, int mergeMode) override;
    void getPixelValue(void* a, void* b, void* out, const Fragment* accumulated, const Fragment* filtered, void* c,
                       int channelIndex) override;
    int getDataType() override { return CHANNEL_FLOAT; }
    int getAlias() override { return 1000; }
    int getFlag() override { return 0; }
    AColor getAAColor(const void* value) override;

    int considerForAA = 0;
};

}  // namespace QUtils
