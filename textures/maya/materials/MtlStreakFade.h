// "MtlStreakFade": fades a base material towards transparency by (1 - fade) times the hit's
// position along its streak (hitInfo.hitParam): the shading result and the result's fragments
// are scaled by k = max(0, 1 - b), then b is added to both transparencies. fade is clamped to
// [0, 1] at frame begin; 1 leaves the base's result as it is.
#pragma once

#include "framework/plugin/QuilPlugin.h"
#include "textures/maya/materials/BaseMaterial.h"

namespace QUtils {

class MtlStreakFadeParams : public QuilParameterListDesc {
public:
    MtlStreakFadeParams();
};

class MtlStreakFade : public QuilMaterial {
public:
    explicit MtlStreakFade(QuilPluginDesc* desc);

    void frameBegin(QuilRenderer* renderer) override;
    int shade(QuilContext& rc) override;
    int shadeExtra(QuilContext& rc) override { return base.shadeExtra(rc); }
    BSDFSampler* newBSDF(QuilContext& rc, int flags) override { return base.newBSDF(rc, flags); }
    void deleteBSDF(QuilContext& rc, BSDFSampler* bsdf) override { base.deleteBSDF(rc, bsdf); }

private:
    PluginBase* baseMtl = nullptr;
    float fade = 1.0f;
    BaseMaterial base;
};

}  // namespace QUtils
