// The bucket channel's callback: an integer channel whose values the core produces itself (every
// value operation does nothing); it offers the core a text alignment through its settings
// interface ("EXT_DRBUCKET_CHANNEL_SETTINGS").
#pragma once

#include "channels/common/ColorElementChannelCallback.h"

namespace QUtils {

class DRBucketChannelSettings : public PluginInterface {
public:
    static constexpr InterfaceID ID = 2010110401;  // 0x77CFD9C1
    InterfaceID getInterfaceID() const override { return ID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_DRBUCKET_CHANNEL_SETTINGS"; }
    virtual int getTextAlignment() = 0;
};

class DRBucketChannelCallback : public NamedChannelCallback, public DRBucketChannelSettings {
public:
    DRBucketChannelCallback() : NamedChannelCallback("DR") {}

    // 2010110401: the settings part; others: the interface list.
    PluginInterface* getInterface(InterfaceID id) override;
    int getTextAlignment() override { return textAlignment; }

    void clearBuffer(void*, int) override {}
    void initValue(void*, int) override {}
    void addSample(void*, const void*) override {}
    void mergeWeighted(void*, const void*, const Color*, int, int) override {}
    void scaleValue(void*, const Color*, int) override {}
    void getPixelValue(void*, void*, void*, const Fragment*, const Fragment*, void*, int) override {}
    int getDataType() override { return CHANNEL_INT; }
    int getAlias() override { return 134; }
    int getFlag() override { return 1; }

    int textAlignment = 1;
};

}  // namespace QUtils
