// The frosted glass sampler: refraction blurred in a cosine-power lobe of micro-normals (or of
// directions around the unbent ray when the index is 1), white light split into wavelengths
// when dispersion is on, and the result looked up in the plug-in's refraction interpolation
// map when it has one.
#pragma once

#include "materials/brdfs/common/GlassBRDFBase.h"
#include "qutils/IrradianceMap.h"
#include "qutils/QuilContext.h"

namespace QUtils {

class GlossyGlassBRDF : public GlassBRDFBase {
public:
    int numSamples;  // subdivs squared
    float exponent;  // of the cosine lobe; -1 sharp
    Vector normalFrame[3];  // u, v and the outward shading normal (getNewContext)
    Vector viewFrame[3];    // u, v and the ray direction (getNewContext)
    int dispersionOn;
    float abbe;  // -1 without dispersion
    IrradianceMap* interpMap;  // the thread's refraction interpolation map, or null

    // -1 above 0.9999, else 1 / (1 - g)^3.5 - 1.
    static float exponentFromGlossiness(float g);
    // Sets abbe and dispersionOn: dispersion on when asked for with a non-negative value.
    void setDispersion(int on, float value);

    // The exit colours at the depth limit, the interpolation map, the dispersive integration,
    // or the core's sampling loop, in this order.
    void traceForward(QuilContext& sc, int doDiffuse) override;
    // 0 after a total internal reflection; numSamples with dispersion; 0 for caustic rays or a
    // sharp lobe; numSamples with a map; 0 for rays of type 3; else numSamples.
    int getNumSamples(const QuilContext& sc, int kind) override;
    // The base's refraction context, and the two frames the samples use.
    QuilContext* getNewContext(QuilContext& sc, int& out, int wanted) override;
    // One direction of the lobe (see the class comment); 0 for a rejected sample.
    float setupContext(const QuilContext& sc, QuilContext& newContext, float u, int index) override;
    // 2 when a wavelength is still to be chosen, else 1.
    int getNumSpawnDims(const QuilContext& sc) override { return dispersionOn && sc.wavelength == 0.0f ? 2 : 1; }

private:
    float sampleDispersion(const QuilContext& sc, QuilContext& child, float u);
    void traceDispersion(QuilContext& sc, int doDiffuse);
};

}  // namespace QUtils
