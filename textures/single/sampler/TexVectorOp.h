// Combines two vectors, each scaled by its multiplier, and offers each result as an output
// texture (dot and cross products, sum, difference, each scaled vector, the components of the
// first). It is no texture itself. Frame begin hands the cached inputs to the output objects.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/single/sampler/TexVectorOpOutputs.h"

class TexVectorOp : public QUtils::QuilPlugin {
public:
    explicit TexVectorOp(QUtils::QuilPluginDesc* desc);
    void frameBegin(QUtils::QuilRenderer* renderer) override;

private:
    samplerops::VectorOpInputs inputs;

    samplerops::DotProdTex dotProductTex;
    samplerops::CrossProdTex crossProductTex;
    samplerops::AddTex sumTex;
    samplerops::SubTex differenceTex;
    samplerops::MulTex resultATex;
    samplerops::MulTex resultBTex;
    samplerops::XTex xTex;
    samplerops::YTex yTex;
    samplerops::ZTex zTex;
};

QUtils::QuilPluginDesc& texVectorOpDesc();
