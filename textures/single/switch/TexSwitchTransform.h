// A transform that depends on the object being shaded: the texture listed for the hit's object,
// else the default texture, else the identity transform.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/single/switch/SwitchInputs.h"

class TexSwitchTransform : public QUtils::QuilPlugin, public QUtils::TextureTransformInterface {
public:
    explicit TexSwitchTransform(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    QUtils::Transform getTexTransform(QUtils::QuilContext& rc) override;

private:
    switchtex::SwitchInputs<QUtils::TextureTransformInterface, QUtils::TextureInterfaceIDs::TextureTransform> inputs;
};

QUtils::QuilPluginDesc& texSwitchTransformDesc();
