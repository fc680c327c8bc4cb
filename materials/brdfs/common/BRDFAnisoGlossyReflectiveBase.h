// Anisotropy on the glossy base: the anisotropy parameters (AnisoParams), whose UVW generator
// is resolved at every frame begin, and the per-hit fill of a Blinn or Ward sampler (T derives
// from BlinnBSDF) that the glossy plug-ins' initBSDF runs.
#pragma once

#include "materials/brdfs/common/BRDFGlossyReflectiveBase.h"

namespace QUtils {

template <class T>
class BRDFAnisoGlossyReflectiveBase : public BRDFGlossyReflectiveBase<T> {
public:
    explicit BRDFAnisoGlossyReflectiveBase(QuilPluginDesc* desc) : BRDFGlossyReflectiveBase<T>(desc) {
        if (QuilParameterList* list = this->getParameterList()) aniso.bind(*list);
    }

    // The 33 parameters of a glossy anisotropic BRDF: reflective, glossy, anisotropy.
    static void describeParams(QuilParameterListDesc& params) {
        BRDFGlossyReflectiveBase<T>::describeParams(params);
        AnisoParams::describe(params);
    }

    void frameBegin(QuilRenderer* renderer) override {
        BRDFGlossyReflectiveBase<T>::frameBegin(renderer);
        aniso.resolve();
    }

protected:
    void fillSampler(QuilContext& sc, T& sampler, int flags, const GlossyFillOptions& options) {
        fillGlossySampler(sc, flags, this->reflective, this->glossy, aniso, this->pluginState(), options, sampler);
    }

    AnisoParams aniso;
};

}  // namespace QUtils
