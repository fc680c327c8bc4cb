// The diffuse layer of the layered BRDF: a sampler of its own for diffuse GI rays, reading
// everything it needs from the layered BRDF that holds it (owner). It lets no light through.
// Not a sub-BRDF the core is told of (the count is 2), but answered for index 2.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

class LayeredBRDFBase;

class DiffuseBRDF_name_in_use : public BRDFSampler {
public:
    LayeredBRDFBase* owner;

    // diffuseColor x light; light becomes black.
    Color getDiffuseColor(Color& light) override;
    Color getLightMult(Color& light) override { return getDiffuseColor(light); }
    // Flags bit 0: diffuseColor x cs^(1 - r) (2 - r) / 2 (cs = max(0, dir . normal), r the
    // roughness), weighted against the cosine density 2 cs when lightMisWeights is set; times
    // lightColor. Both light colours become black in every case.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    int getNumSamples(const QuilContext&, int) override;
    // None when wanted is 0. Otherwise fills the owner's diffuse sampler (frame around normal,
    // view turned into the surface, geometric normal) and spawns kind 2 with diffuseColor,
    // flags 0x8010, along the shading normal; unless the hit has no surface side (hit kind 2),
    // the spawn's origin normal is negated.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    // The diffuse sampler's direction (whole sphere at hit kind 2, else the cosine-weighted
    // hemisphere); 0 for a direction not above -0.001 against the geometric normal. The ray
    // runs as far as the GI settings' ray distance.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
};

}  // namespace QUtils
