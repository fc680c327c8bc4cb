// Base of the common textures that wrap one other colour texture, "texmap", and answer GPU
// source requests: the GPU interface ("EXT_RTTEX") first, then the common texture's lookup.
#pragma once

#include "framework/texture/CommonTexture.h"
#include "qutils/ShaderSource.h"

class WrapperTexture : public CommonTexture, public QUtils::RTTexInterface {
public:
    explicit WrapperTexture(QUtils::QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        getParameterList()->setParamCache("texmap", &texmap);
    }

    PluginInterface* getInterface(InterfaceID id) override {
        if (id == QUtils::TextureInterfaceIDs::RTTex) return static_cast<QUtils::RTTexInterface*>(this);
        return CommonTexture::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

protected:
    QUtils::TextureInterface* texmap = nullptr;
};
