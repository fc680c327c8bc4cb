// A colour assembled from three float textures (red, green, blue) and an alpha texture, with an
// optional inversion of the colour. The plug-in's own colour forwards to its "color" output.
#pragma once

#include "framework/texture/QuilTexture.h"

// The "color" output: copies of the four inputs and the invert flag, captured at frame begin.
class Float3ToAColorTex : public QUtils::TextureInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    void capture(QUtils::TextureFloatInterface* const (&channels)[4], int invertFlag) {
        for (int i = 0; i < 4; ++i) inputs[i] = channels[i];
        invert = invertFlag;
    }
    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

private:
    // float1, float2, float3, alpha; unconnected inputs read 1.
    QUtils::TextureFloatInterface* inputs[4] = {};
    int invert = 0;
};

class Float3ToAColor : public QUtils::QuilTexture {
public:
    explicit Float3ToAColor(QUtils::QuilPluginDesc* desc);
    void frameBegin(QUtils::QuilRenderer* renderer) override;

    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override { return colorTex.getTexColor(rc); }
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override { colorTex.getTexColorBounds(min, max); }
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override { return colorTex.getTexBumpVector(rc); }

private:
    Float3ToAColorTex colorTex;
    QUtils::TextureFloatInterface* inputs[4] = {};
    int invert = 0;
};

QUtils::QuilPluginDesc& float3ToAColorDesc();
