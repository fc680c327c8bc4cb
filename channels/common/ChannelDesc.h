// The descriptor of every channel plug-in: plug-in ID and name, the parameter description its
// plug-in file makes, and support for exactly the render-channel (2005101401) and parameter
// (0x7776FFFF) interfaces. It links itself at the head of the library's list when constructed,
// so each library's registration file builds its descriptors in order.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

class ChannelDesc final : public QuilPluginDesc {
public:
    typedef Plugin* (*Factory)(QuilPluginDesc* desc);

    ChannelDesc(uint64_t pluginID, const char* name, QuilParameterListDesc* params, Factory factory)
        : QuilPluginDesc(params), pluginID(pluginID), name(name), factory(factory) {
        LibDesc::addDescriptor(this);
    }

    uint64_t getPluginID() override { return pluginID; }
    const char* getName() override { return name; }
    Plugin* newPlugin(PluginBase*) override { return factory(this); }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID id) override {
        return id == RenderChannelInterface::ID || id == InterfaceIDs::QuilPlugin;
    }

private:
    uint64_t pluginID;
    const char* name;
    Factory factory;
};

// What a channel plug-in file gives its library's registration file.
#define QUIL_CHANNEL_PLUGIN(Class)                     \
    QuilParameterListDesc* Class##Params();            \
    Plugin* new##Class(QuilPluginDesc* desc);

}  // namespace QUtils
