// A float that depends on the object being shaded: the float texture listed for the hit's
// object, else the default texture.
#pragma once

#include "framework/texture/QuilTexture.h"
#include "textures/single/switch/SwitchInputs.h"

class TexSwitchFloat : public QUtils::QuilTextureFloat {
public:
    explicit TexSwitchFloat(QUtils::QuilPluginDesc* desc);
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    float getTexFloat(QUtils::QuilContext& rc) override;
    // The union of the listed textures' bounds (the default does not count); zero without entries.
    void getTexFloatBounds(float& min, float& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

private:
    switchtex::SwitchInputs<QUtils::TextureFloatInterface, QUtils::TextureInterfaceIDs::TextureFloat> inputs;
};

QUtils::QuilPluginDesc& texSwitchFloatDesc();
