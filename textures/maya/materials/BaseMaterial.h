// The base material of the Maya wrapper materials: its shading and BSDF interfaces, looked up at
// frame begin, and the shading result they start from where there is no base.
#pragma once

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

class BaseMaterial {
public:
    void lookUp(PluginBase* baseMtl) {
        shading = static_cast<MaterialInterface*>(PluginBase::getInterface(baseMtl, InterfaceIDs::Material));
        bsdf = static_cast<BSDFInterface*>(PluginBase::getInterface(baseMtl, InterfaceIDs::BSDF));
    }
    // The base's shade, or the empty result (black, opaque, no transparency) without a base.
    int shade(QuilContext& rc);
    int shadeExtra(QuilContext& rc) { return shading ? shading->shadeExtra(rc) : 0; }
    BSDFSampler* newBSDF(QuilContext& rc, int flags) { return bsdf ? bsdf->newBSDF(rc, flags) : nullptr; }
    void deleteBSDF(QuilContext& rc, BSDFSampler* sampler) {
        if (bsdf) bsdf->deleteBSDF(rc, sampler);
    }
    bool exists() const { return shading != nullptr; }

private:
    MaterialInterface* shading = nullptr;
    BSDFInterface* bsdf = nullptr;
};

}  // namespace QUtils
