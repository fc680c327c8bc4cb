// A colour that depends on the object being shaded: the texture listed for the hit's object,
// else the default texture.
#pragma once

#include "framework/texture/QuilTexture.h"
#include "textures/single/switch/SwitchInputs.h"

class TexSwitch : public QUtils::QuilTexture {
public:
    explicit TexSwitch(QUtils::QuilPluginDesc* desc);
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    // The union of the listed textures' bounds (the default does not count); zero without entries.
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

private:
    switchtex::SwitchInputs<QUtils::TextureInterface, QUtils::TextureInterfaceIDs::Texture> inputs;
};

QUtils::QuilPluginDesc& texSwitchDesc();
