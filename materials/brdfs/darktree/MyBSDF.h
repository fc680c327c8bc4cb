// The per-hit BSDF of the DarkTree material: the core's layered BSDF over its own layers (self-
// illumination, coat, glossy, mirror, diffuse, refraction) and the two bump wrappers, one
// around the whole stack and one around the coat. Pooled per render thread; every layer is a
// member, so a hit allocates nothing. Owns nothing.
#pragma once

#include "materials/brdfs/common/BlinnBSDF.h"
#include "materials/brdfs/common/GlassBRDF.h"
#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "materials/brdfs/darktree/BumpBRDFSampler.h"
#include "materials/brdfs/darktree/LightBSDF.h"
#include "materials/brdfs/darktree/MirrorBRDF.h"
#include "qutils/LayeredBSDF.h"

namespace QUtils {

class MyBSDF : public LayeredBSDF {
public:
    MyDiffuseBRDF diffuse;
    GlassBRDF refraction;
    MirrorBRDF mirror;
    BlinnBSDF glossy;
    BlinnBSDF coat;
    LightBSDF light;
    BumpBRDFSampler bump;      // wraps the whole BSDF
    BumpBRDFSampler coatBump;  // wraps the coat

    // Fills the refraction layer for the hit: clear white glass of index ior, no exit colours,
    // shadows and alpha untouched, the global depth limit.
    BSDFSampler* setupRefraction(QuilContext& sc, float ior);

    // --- BRDFSampler, where the material differs from the layered BSDF ---
    int useIrradianceMap() override { return 1; }
    int getNumSamples(const QuilContext&, int) override { return 0; }
    Color adjustTracedColor(const QuilContext&, const Color& traced) override { return traced; }
    const RenderChannelsInfo* getRenderChannels() override { return nullptr; }

    // --- BSDFSampler ---
    // The layered BSDF's answer for the sides the side rule lets through (the side word as the
    // single-sided flag, the back-side word as the flip flag).
    BRDFSampler* getBRDF(int side) override;
};

}  // namespace QUtils
