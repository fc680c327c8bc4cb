/*
 * Runs the sharp refraction: the depth-limit result comes first, and the sampling loop starts only
 * when none was written.
 */
#include "materials/brdfs/common/GlassBRDF.h"

namespace QUtils {

void GlassBRDF::traceForward(QuilContext& sc, int doDiffuse) {
    if (!traceMaxDepth(sc)) BRDFSampler::traceForward(sc, doDiffuse);
}

float GlassBRDF::setupContext(const QuilContext& sc, QuilContext& newContext, float, int) {
    aimChild(sc, newContext, refractDir, refractDirDx, refractDirDy);
    return 1.0f;
}

}  // namespace QUtils
