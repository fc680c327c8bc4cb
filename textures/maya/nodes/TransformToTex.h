// "TransformToTex": the value of a transform-texture parameter offered as a transform texture
// of its own; the identity while unconnected.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class TransformToTexParams : public QuilParameterListDesc {
public:
    TransformToTexParams();
};

class TransformToTex : public QuilPlugin, public TextureTransformInterface {
public:
    explicit TransformToTex(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    Transform getTexTransform(QuilContext& rc) override;

private:
    TextureTransformInterface* input = nullptr;
};

}  // namespace QUtils
