// An omni light whose light is split between the directed omni part and an undirected part
// that arrives along the surface normal, unshadowed and without decay.
#include "lights/point/omni/AmbientLight.h"

#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

AmbientLightParams::AmbientLightParams() { addParamTextureFloat("ambient_shade", 0.45f, PARAM_SINGLE); }

AmbientLight::AmbientLight(QuilPluginDesc* desc) : OmniLight(desc) {
    if (QuilParameterList* params = getParameterList())
        params->setParamCache("ambient_shade", &ambientShade);
}

void AmbientLight::frameBegin(QuilRenderer* renderer) {
    OmniLight::frameBegin(renderer);
    if (!getParameterList()->isParamSet("ambient_shade")) ambientShade = nullptr;
}

void AmbientLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) {
    const float s = ambientShade ? ambientShade->getTexFloat(sc) : 0.0f;
    Color directed;
    getOmniLight(directed, sc, brdf, flag);
    Color c = colorAt(sc), raw = c;
    const Color undirected = brdf.eval(sc, sc.bumpedNormal, c, raw, LIGHT_UNBOUNDED, LIGHT_DIFFUSE);
    result = directed * s + undirected * (1.0f - s);
}

namespace {

AmbientLightParams& ambientLightParams() {
    static AmbientLightParams params;
    return params;
}

}  // namespace

AmbientLightDesc::AmbientLightDesc()
    : UserPluginDesc<AmbientLight>(2005040516, "LightAmbient", &ambientLightParams(), {LightInterfaceIDs::Light}) {}

}  // namespace QUtils
