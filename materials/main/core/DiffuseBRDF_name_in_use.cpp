/*
 * Serves the diffuse layer from its owner's state: colours, frame and sampler live there, and the
 * owner must be set up for the hit first. getNewContext fills the owner's diffuse sampler, and
 * setupContext then draws directions from that frame, so it depends on the earlier call. The light
 * methods consume the light passed in, leaving none for a layer below.
 */
#include "materials/main/core/DiffuseBRDF_name_in_use.h"

#include "geometry/hair/OrthonormalBasis.h"
#include "materials/main/core/LayerRays.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"

namespace QUtils {

Color DiffuseBRDF_name_in_use::getDiffuseColor(Color& light) {
    // Computed before light is cleared, since light is both input and output.
    const Color result = owner->params.diffuseColor * light;
    light = Color();
    return result;
}

Color DiffuseBRDF_name_in_use::eval(const QuilContext&, const Vector& dir, Color& lightColor, Color& rawColor,
                                    float probLight, int flags) {
    const LayeredBRDFParams& p = owner->params;
    Color result;
    if (flags & 1) result = p.diffuseColor * owner->diffuseFactor(dir, probLight);
    result *= lightColor;
    lightColor = rawColor = Color();
    return result;
}

int DiffuseBRDF_name_in_use::getNumSamples(const QuilContext&, int) { return owner->params.giSubdivs; }

QuilContext* DiffuseBRDF_name_in_use::getNewContext(QuilContext& sc, int&, int wanted) {
    if (wanted == 0) return nullptr;
    const LayeredBRDFParams& p = owner->params;
    DiffuseReflectionSampler& s = owner->diffuseSampler;
    s.sum = Color();
    s.color = p.diffuseColor;
    s.w = p.normal;
    makeOrthonormalBasis(p.normal, s.u, s.v);
    // Whichever side the ray came from, viewDir ends up with viewDir.normal <= 0.
    s.viewDir = preciseDot(sc.rayDir, p.normal) > 0.0 ? -sc.rayDir : sc.rayDir;
    s.geomNormal = p.gnormal;
    QuilContext* spawned =
        sc.newSpawnContext(2, s.color, QuilContext::RAY_FROM_MATERIAL | QuilContext::RAY_GI, sc.bumpedNormal);
    if ((sc.hitKind & 3) != 2) spawned->spawnVector = -spawned->spawnVector;
    return spawned;
}

float DiffuseBRDF_name_in_use::setupContext(const QuilContext& sc, QuilContext& newContext, float u, int) {
    Vector dir;
    // A rejected direction leaves the ray in newContext unwritten.
    if (!owner->diffuseSampler.sampleDirection(sc, newContext, u, dir)) return 0.0f;
    writeLayerRay(newContext, dir, DiffuseReflectionSampler::rayDistance(sc));
    return 1.0f;
}

}  // namespace QUtils
