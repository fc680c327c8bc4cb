// "TexSky": the radiance of a physical daylight sky along the shaded ray's direction, with the
// sun disc in reflections and camera rays; its parameters come from a linked sun light or its
// own copies. It also describes itself to the core's GPU path in OpenCL.
#include "lights/point/sunsky/TexSky.h"

#include "framework/light/LightInterfaces.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

// The shared rows come first and "sun" after them, which keeps their order the same as in the sun
// light.
TexSkyParams::TexSkyParams() {
    addSkyDescriptionParams(*this);
    addParamPlugin("sun", LightInterfaceIDs::Light, PARAM_SINGLE,
                   "If specified, all parameters are taken from the sun; otherwise, the sky parameters are used");
}

// These cached copies matter only while no sun is linked; "sun" itself is looked up in frameBegin.
TexSky::TexSky(QuilPluginDesc* desc) : QuilTexture(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("transform", &transform);
    params->setParamCache("turbidity", &turbidity);
    params->setParamCache("ozone", &ozone);
    params->setParamCache("water_vapour", &waterVapour);
    params->setParamCache("intensity_multiplier", &intensityMult);
    params->setParamCache("size_multiplier", &sizeMult);
    params->setParamCache("up_vector", &upVector);
    params->setParamCache("sky_model", &skyModel);
    params->setParamCache("horiz_illum", &horizIllum);
    params->setParamCache("invisible", &invisible);
}

PluginInterface* TexSky::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::RTTex)
        return static_cast<RTTexInterface*>(this);
    return QuilTexture::getInterface(id);
}

// Builds the description from the linked sun or from the sky's own parameters, then derives the
// sky data that the colour, bounds and source methods read.
void TexSky::frameBegin(QuilRenderer* renderer) {
    QuilTexture::frameBegin(renderer);
    const QuilFrameData* frame = renderer->getFrameData();
    // Starting from the defaults drops what the last frame took from a sun that may no longer be
    // linked.
    desc = SunDescription();
    QuilPluginParameter* sunParam = getParameter("sun");
    PluginBase* sun = sunParam ? sunParam->getObject(0, frame->frameTime) : nullptr;
    // A linked plug-in that is no sun is ignored.
    sunInterface = static_cast<QuilSunInterface*>(PluginBase::getInterface(sun, SunInterfaceIDs::Sun));
    if (sunInterface) {
        // The last argument makes the sun cache its parameters for this frame first, so the result
        // does not depend on whether the light's own frameBegin has run.
        sunInterface->getSunParams(frame->frameTime, desc, frame->originOffset, 1);
    } else {
        desc.upDir = normalize(upVector);
        // The direction is the third axis of the transform, as in SunLight::getSunParams, so a
        // linked and an unlinked sky agree for the same transform.
        desc.sunDir = normalize(transform.m.f[2]);
        desc.turbidity = turbidity;
        desc.sizeMult = sizeMult;
        desc.intensityMult = intensityMult;
        desc.ozone = ozone;
        desc.waterVapour = waterVapour;
        desc.skyModel = skyModel;
        desc.horizIllum = horizIllum;
        desc.sunInvisible = invisible ? 1 : 0;
    }
    QuilSequenceData* sequence = renderer->getSequenceData();
    // Set after getSunParams, which resets the scale to 1, and before init, which uses the
    // finished description.
    if (const UnitsInfo* units = getUnitsInfo(sequence))
        desc.photometricScale = float(units->photometricScale);
    skyData.init(desc, sequence ? sequence->threadCount : 1);
}

AColor TexSky::getTexColor(QuilContext& rc) {
    // GI rays are told apart because they are not shown the disc; SunLight::getLightAt chooses its
    // light density to match.
    const bool giRay = (rc.rayFlags & QuilContext::RAY_GI) != 0;
    return AColor(skyData.getSkyColor(rc.rayDir, rc.rayProbability, giRay), 1.0f);
}

void TexSky::getTexColorBounds(AColor& min, AColor& max) {
    min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The sun's radiance serves as the upper bound even when the disc is hidden.
    max = AColor(skyData.sunRadiance, 1.0f);
}

int TexSky::getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                      OCLData& data) {
    // The source comes from the sky data of the current frame, so frameBegin must have run.
    return skyData.getSource(outputName, resultVar, target, source, data);
}

}  // namespace QUtils
