// The per-hit BSDF of the layered subsurface material: the core's layered BSDF over three
// samplers it holds itself, top to bottom a Phong specular coat, a diffuse layer and the
// subsurface sampler. Pooled per render thread; the material fills every layer at each hit.
// The other sampler operations are the layered BSDF's and the sampler defaults (no samples of
// its own, traced colours unchanged).
#pragma once

#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "materials/brdfs/sss/FastSSS2BSDF.h"
#include "materials/brdfs/sss/PhongBSDF.h"
#include "qutils/LayeredBSDF.h"

namespace QUtils {

class FastSSS2ComplexBSDF : public LayeredBSDF {
public:
    // The render channel that receives the negated direct light of the subsurface layer.
    static constexpr int subsurfaceLightChannel = 107;

    MyDiffuseBRDF diffuse;
    PhongBSDF specular;
    FastSSS2BSDF sss;

    // The layered BSDF's shading, then channel 107 gets -(the subsurface layer's light total).
    void traceForward(QuilContext& sc, int doDiffuse) override;
    // The material's channels are the layered BSDF's table; there is no set of three roles.
    const RenderChannelsInfo* getRenderChannels() override { return nullptr; }

    // The front side only.
    BRDFSampler* getBRDF(int side) override { return side == 0 ? LayeredBSDF::getBRDF(0) : nullptr; }
};

}  // namespace QUtils
