// The integer-texture plug-in base: a QuilPlugin followed by its TextureIntInterface, which
// answers getPlugin with the enclosing object.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class QuilTextureInt : public QuilPlugin, public TextureIntInterface {
public:
    explicit QuilTextureInt(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::TextureInt) return static_cast<TextureIntInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
};

}  // namespace QUtils
