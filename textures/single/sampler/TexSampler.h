// The sampler-info texture: no inputs, 21 output textures that read the shading point, normals,
// directions, uvw and tangents of map channel 0, times, the material ID, the facing ratio, the
// pixel centre, the camera transform and automatic clipping distances from the context.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/single/sampler/TexSamplerOutputs.h"

class TexSampler : public QUtils::QuilPlugin {
public:
    explicit TexSampler(QUtils::QuilPluginDesc* desc);

    // Attaches the clip-plane cache; the outputs compute without it before.
    void renderBegin(QUtils::QuilRenderer* renderer) override;
    // Clears the clipping distances so that the frame computes them once on first use.
    void frameBegin(QUtils::QuilRenderer* renderer) override;

private:
    samplerinfo::PointTex pointTex;
    samplerinfo::PointObjectTex pointObjectTex;
    samplerinfo::PointCameraTex pointCameraTex;
    samplerinfo::NormalTex normalTex;
    samplerinfo::NormalObjTex normalObjectTex;
    samplerinfo::NormalCameraTex normalCameraTex;
    samplerinfo::GNormalTex gnormalTex;
    samplerinfo::CamToWorldTex camToWorldTex;
    samplerinfo::ViewTex viewTex;
    samplerinfo::FrameTimeTex frameTimeTex;
    samplerinfo::RayTimeTex rayTimeTex;
    samplerinfo::FacingRatioTex facingRatioTex;
    samplerinfo::MtlIDTex materialIDTex;
    samplerinfo::FlippedNormalTex flippedNormalTex;
    samplerinfo::CameraNearClipPlaneTex nearClipTex{clipPlanes};
    samplerinfo::CameraFarClipPlaneTex farClipTex{clipPlanes};
    samplerinfo::ClipPlaneCache clipPlanes;
    samplerinfo::UVCoordTex uvCoordTex;
    samplerinfo::RayDirectionTex rayDirectionTex;
    samplerinfo::PixelCenterTex pixelCenterTex;
    samplerinfo::TangentCameraTex tangentUTex{0};
    samplerinfo::TangentCameraTex tangentVTex{1};
};

QUtils::QuilPluginDesc& texSamplerDesc();
