// Base of the colour textures of quil_TexMax that also answer GPU source requests: the texture
// interface with the GPU interface ("EXT_RTTEX") directly behind it. Their shared lookup answers
// the GPU interface, then the texture interface, then the plug-in interface, then the object's
// list. The subclass supplies getSource.
#pragma once

#include <cstring>

#include "framework/texture/QuilTexture.h"
#include "qutils/ShaderSource.h"

class MaxRTTexture : public QUtils::QuilTexture, public QUtils::RTTexInterface {
public:
    explicit MaxRTTexture(QUtils::QuilPluginDesc* desc) : QuilTexture(desc) {}

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == QUtils::TextureInterfaceIDs::RTTex) return static_cast<QUtils::RTTexInterface*>(this);
        return QuilTexture::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
};

// The target of the material description text.
inline bool isMaterialDescriptor(const char* target) {
    return target && std::strcmp(target, "MaterialDescriptor") == 0;
}
