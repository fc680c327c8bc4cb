// Combines two numbers and offers each result as a float output texture. It is no texture
// itself: only its outputs are. Frame begin hands the cached inputs to the output objects.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/single/sampler/TexFloatOpOutputs.h"

class TexFloatOp : public QUtils::QuilPlugin {
public:
    explicit TexFloatOp(QUtils::QuilPluginDesc* desc);
    void frameBegin(QUtils::QuilRenderer* renderer) override;

private:
    QUtils::TextureFloatInterface* floatA = nullptr;
    QUtils::TextureFloatInterface* floatB = nullptr;

    samplerops::ProdTex productTex;
    samplerops::RatioTex ratioTex;
    samplerops::FloatAddTex sumTex;
    samplerops::FloatSubTex differenceTex;
    samplerops::FloatPowTex powerTex;
    samplerops::FloatSinTex sinTex;
    samplerops::FloatCosTex cosTex;
    samplerops::FloatMinTex minTex;
    samplerops::FloatMaxTex maxTex;
};

QUtils::QuilPluginDesc& texFloatOpDesc();
