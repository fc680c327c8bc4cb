// The renderer's plug-in factory (interface 2009100802 of the renderer object, no name string):
// plug-ins that make plug-ins of their own at render time find descriptors through it by plug-in
// name, then create objects with PluginDesc::newPlugin and delete them with deletePlugin.
// The stand-in's scene host publishes it on its renderer; its manager finds what the host's
// findPluginDesc finds (loaded libraries' plug-ins and the core's own, such as "BitmapBuffer").
#pragma once

#include "framework/plugin/PluginDesc.h"

namespace QUtils {

class PluginManager {
public:
    // The descriptor of the plug-in of that name, or null.
    virtual PluginDesc* getPluginDesc(const char* name) = 0;

protected:
    ~PluginManager() {}
};

class PluginFactoryInterface : public PluginInterface {
public:
    static constexpr InterfaceID interfaceID = 2009100802;
    InterfaceID getInterfaceID() const override { return interfaceID; }
    PluginBase* getPlugin() override { return nullptr; }
    // The renderer's plug-in manager, or null.
    virtual PluginManager* getPluginManager() = 0;
};

}  // namespace QUtils
