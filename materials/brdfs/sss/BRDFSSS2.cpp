#include "materials/brdfs/sss/BRDFSSS2.h"

#include "qutils/QuilRenderer.h"

namespace QUtils {

BRDFSSS2::BRDFSSS2(QuilPluginDesc* desc) : SimpleBSDF(desc) {
    QuilParameterList* list = getParameterList();
    if (!list) return;
    list->setParamCache("prepass_rate", &prepassRate);
    list->setParamCache("interpolation_accuracy", &interpolationAccuracy);
    list->setParamCache("scale", &scale);
    list->setParamCache("diffuse_reflectance", &reflectanceTex);
    list->setParamCache("scatter_radius", &radiusTex);
    list->setParamCache("scatter_radius_mult", &radiusMultTex);
    prepass.bind(*list);
}

QuilParameterListDesc* BRDFSSS2::parameters() {
    static QuilParameterListDesc list;
    if (list.getNumParams() > 0) return &list;
    list.addParamInt("prepass_rate", -1, PARAM_SINGLE, "Sampling density for the illumination map");
    list.addParamFloat("interpolation_accuracy", 1.0f, PARAM_SINGLE,
                       "Interpolation accuracy for the illumination map; normally 1.0 is fine.");
    list.addParamFloat("scale", 1.0f, PARAM_SINGLE,
                       "Values below 1.0 will make the object look as if it is bigger. Values above 1.0 will make "
                       "it look as if it is smaller");
    list.addParamFloat("ior", 1.5f, PARAM_SINGLE);
    list.addParamTexture("diffuse_reflectance", AColor(Color(0.81f, 0.81f, 0.69f), 1.0f), PARAM_SINGLE);
    list.addParamTexture("scatter_radius", AColor(Color(0.92f, 0.52f, 0.175f), 1.0f), PARAM_SINGLE,
                         "This is measured in centimeters");
    list.addParamTextureFloat("scatter_radius_mult", 2.0f, PARAM_SINGLE,
                              "The scatter radius will be multiplied by this number");
    list.addParamInt("subdivs", 8, PARAM_SINGLE);
    list.addParamFloat("phase_function", 0.0f, PARAM_SINGLE);
    list.addParamInt("single_scatter", 1, PARAM_SINGLE);
    list.addParamBool("front_scatter", true, PARAM_SINGLE);
    list.addParamBool("back_scatter", true, PARAM_SINGLE);
    list.addParamBool("scatter_gi", false, PARAM_SINGLE);
    list.addParamFloat("prepass_lod_threshold", 4.0f, PARAM_SINGLE);
    list.addParamFloat("prepass_blur", 1.2f, PARAM_SINGLE);
    return &list;
}

void BRDFSSS2::renderBegin(QuilRenderer* renderer) {
    SimpleBSDF::renderBegin(renderer);
    if (QuilParameterList* list = getParameterList()) list->cacheParams(0.0);
    if (prepass.scatters()) prepass.lightMap.registerWith(renderer);
}

void BRDFSSS2::frameBegin(QuilRenderer* renderer) {
    SimpleBSDF::frameBegin(renderer);
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    if (prepass.scatters()) {
        SSSLightMap& map = prepass.lightMap;
        map.rate = prepassRate;
        map.threads = sequence ? sequence->threadCount : 1;
        map.accuracy = interpolationAccuracy;
    }
    unitsFactor = prepass.computeUnitsFactor(sequence, scale);
    prepass.computeAlbedoTable();
}

void BRDFSSS2::initBSDF(QuilContext& sc, Element* element, int) {
    const Color reflectance = reflectanceTex ? reflectanceTex->getTexColor(sc).color : defaultReflectance;
    Color radius = radiusTex ? radiusTex->getTexColor(sc).color : defaultRadius;
    if (radiusMultTex) radius *= radiusMultTex->getTexFloat(sc);
    element->initSSS(sc, prepass, reflectance, radius, unitsFactor, prepassRate, nullptr);
}

}  // namespace QUtils
