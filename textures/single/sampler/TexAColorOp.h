// Combines two colours, each scaled by its multiplier, and offers every result as an output
// texture. It is a colour texture itself: its colour is the output that "mode" selects. Frame
// begin hands the cached input references to the output objects; nothing is cached per sample.
#pragma once

#include "framework/texture/QuilTexture.h"
#include "textures/single/sampler/TexAColorOpOutputs.h"

class TexAColorOp : public QUtils::QuilTexture, public QUtils::RTTexInterface {
public:
    explicit TexAColorOp(QUtils::QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    void frameBegin(QUtils::QuilRenderer* renderer) override;

    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override { return selected()->getTexColor(rc); }
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override { return selected()->getTexBumpVector(rc); }

    // "color" for the material description: the source of color_a.
    int getSource(const char* outputName, const char* resultVar, const char* target, QUtils::ShaderSource& source,
                  QUtils::OCLData& data) override;

private:
    QUtils::TextureInterface* selected();

    samplerops::ColorOpInputs inputs;
    int mode = 0;

    samplerops::ColorProdTex productTex;
    samplerops::ColorAddTex sumTex;
    samplerops::ColorSubTex differenceTex;
    samplerops::ColorDiffTex absDifferenceTex;
    samplerops::ColorMulTex resultATex;
    samplerops::ColorMulTex resultBTex;
    samplerops::ColorPowTex powerTex;
    samplerops::ColorDivTex divisionTex;
    samplerops::ColorMinTex minimumTex;
    samplerops::ColorMaxTex maximumTex;
    samplerops::RTex redTex;
    samplerops::GTex greenTex;
    samplerops::BTex blueTex;
    samplerops::ATex alphaTex;
    samplerops::ITex intensityTex;
};

QUtils::QuilPluginDesc& texAColorOpDesc();
