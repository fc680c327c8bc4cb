// The sharp glass sampler: one refracted ray per hit (a mirrored one after a total internal
// reflection, an unbent one past the depth limit), tinted by the filter colour.
#pragma once

#include "materials/brdfs/common/GlassBRDFBase.h"

namespace QUtils {

class GlassBRDF : public GlassBRDFBase {
public:
    // The exit colours at the depth limit, else the core's sampling loop (one sample).
    void traceForward(QuilContext& sc, int doDiffuse) override;
    // Aims the refraction context along refractDir with its derivatives; weight 1.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
    int getNumSpawnDims(const QuilContext&) override { return 0; }
};

}  // namespace QUtils
