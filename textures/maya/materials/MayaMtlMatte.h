// "MayaMtlMatte": the matte opacity modes of a base material for camera rays: 0 black hole,
// 1 solid matte, 2 opacity gain, 3 (and every other value) solid alpha. Rays past the first hit
// and other rays shade as the base. The shading result's extra colour is the context's
// mtlResult.transparency and its transparency mtlResult.alphaTransparency.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"
#include "textures/maya/materials/BaseMaterial.h"

namespace QUtils {

class MayaMtlMatteParams : public QuilParameterListDesc {
public:
    MayaMtlMatteParams();
};

class MayaMtlMatte : public QuilMaterial {
public:
    explicit MayaMtlMatte(QuilPluginDesc* desc);

    void frameBegin(QuilRenderer* renderer) override;
    int shade(QuilContext& rc) override;
    BSDFSampler* newBSDF(QuilContext& rc, int flags) override { return base.newBSDF(rc, flags); }
    void deleteBSDF(QuilContext& rc, BSDFSampler* bsdf) override { base.deleteBSDF(rc, bsdf); }

private:
    int shadeBlackHole(QuilContext& rc);

    int mode = 2;
    PluginBase* baseMtl = nullptr;
    TextureFloatInterface* matteOpacity = nullptr;
    TextureFloatInterface* alphaTransparency = nullptr;
    BaseMaterial base;
};

}  // namespace QUtils
