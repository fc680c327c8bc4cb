/*
 * Shades a temporary Lambert layer coloured with the reflectance and then divides that colour back
 * out, leaving irradiance. The context's ray flags, hit kind and depth are changed for the
 * evaluation and restored before the return, so the early exit comes before any of them is
 * touched.
 */
#include "materials/brdfs/sss/SSSLightMapSampler.h"

#include "materials/brdfs/sss/DiffuseBRDF_roughness.h"
#include "qutils/IrradianceSample.h"
#include "qutils/LightManager.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr int samplingRayFlags = 0x900;
constexpr int noGIRayFlag = 0x200000;

}  // namespace

Color SSSLightMapSampler::sample(QuilContext&, void*, IrradianceSampleRecord* record) {
    if (!traceFlag) return Color();
    QuilContext& c = context;
    QuilGlobalLightManager* lights = getLightManager(c);
    DiffuseBRDF_roughness lambert;
    lambert.color = reflectance;
    lambert.misWeights = lights ? lights->weightsLightSamples(c) : 0;
    lambert.roughness = 0.0f;
    lambert.doubleSided = 0;
    lambert.normal = lambert.getDiffuseNormal(c);

    const int savedFlags = c.rayFlags, savedKind = c.hitKind, savedDepth = c.rayDepth;
    c.rayFlags |= samplingRayFlags;
    if (!scatterGI) c.rayFlags |= noGIRayFlag;
    c.rayDepth += 1;
    // Replaces the low two bits with 1 and keeps the higher ones.
    c.hitKind = (c.hitKind & ~3) | 1;

    Color e = lights ? lights->eval(c, lambert) : Color();
    if (scatterGI) {
        setOpaqueResult(c, reflectance * c.evalDiffuse());
        e += c.mtlResult.color;
    }
    // Channels at or below 1e-6 stay undivided, which avoids a division by zero for a black
    // channel.
    for (int i = 0; i < 3; ++i)
        if (reflectance[i] > 1e-6f) e[i] /= reflectance[i];
    if (record) {
        record->packedIrradiance = encodeIrradiance(e);
        record->hitPoint = c.shadePoint.toVector();
    }
    c.rayFlags = savedFlags;
    c.hitKind = savedKind;
    c.rayDepth = savedDepth;
    return e;
}

}  // namespace QUtils
