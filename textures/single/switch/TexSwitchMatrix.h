// A matrix that depends on the object being shaded: the texture listed for the hit's object,
// else the default texture, else the identity matrix.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/single/switch/SwitchInputs.h"

class TexSwitchMatrix : public QUtils::QuilPlugin, public QUtils::TextureMatrixInterface {
public:
    explicit TexSwitchMatrix(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    QUtils::Matrix getTexMatrix(QUtils::QuilContext& rc) override;

private:
    switchtex::SwitchInputs<QUtils::TextureMatrixInterface, QUtils::TextureInterfaceIDs::TextureMatrix> inputs;
};

QUtils::QuilPluginDesc& texSwitchMatrixDesc();
