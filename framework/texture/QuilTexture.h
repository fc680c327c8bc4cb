// The renderer's plug-in bases for colour textures, float textures and UVW generators: a
// QuilPlugin followed by exactly one embedded result interface, which answers getPlugin with
// the enclosing object. Deleting the object through any of its interfaces deletes it whole
// (the destructors are virtual from PluginInterface on).
#pragma once

#include <cmath>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

// The extent of uvw over a pixel footprint: how uvw moves along each position differential
// (basis times dPdx and dPdy), spanned together with 0, per component.
inline Vector uvwFootprintBox(const Matrix& basis, const Vector& dPdx, const Vector& dPdy) {
    const Vector a = basis * dPdx, b = basis * dPdy;
    Vector box;
    for (int i = 0; i < 3; ++i)
        box[i] = std::fmax(0.0f, std::fmax(a[i], b[i])) - std::fmin(0.0f, std::fmin(a[i], b[i]));
    return box;
}

class QuilTexture : public QuilPlugin, public TextureInterface {
public:
    explicit QuilTexture(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    // The colour interface, then the plug-in interface, then the object's list.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::Texture) return static_cast<TextureInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
};

class QuilTextureFloat : public QuilPlugin, public TextureFloatInterface {
public:
    explicit QuilTextureFloat(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::TextureFloat) return static_cast<TextureFloatInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
};

class QuilUVWGen : public QuilPlugin, public UVWGenInterface {
public:
    explicit QuilUVWGen(QuilPluginDesc* desc) : QuilPlugin(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::UVWGen) return static_cast<UVWGenInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
};

}  // namespace QUtils
