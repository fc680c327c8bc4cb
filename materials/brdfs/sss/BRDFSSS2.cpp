/*
 * Feeds the material's parameters to the subsurface pre-pass and passes the result to each hit.
 * The constructor ties parameters to members, render begin refreshes them and registers the light
 * map, and frame begin prepares the map, units factor and albedo table. initBSDF reads that state,
 * so it must run after frameBegin.
 */
#include "materials/brdfs/sss/BRDFSSS2.h"

#include "qutils/QuilRenderer.h"

namespace QUtils {

BRDFSSS2::BRDFSSS2(QuilPluginDesc* desc) : SimpleBSDF(desc) {
    QuilParameterList* list = getParameterList();
    // Without a list nothing is bound: the texture pointers stay null and the header's initial
    // values apply.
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
    // The static list is filled once; later calls find it non-empty and return it, rather than
    // adding every parameter again.
    if (list.getNumParams() > 0) return &list;
    SSSPrepassMap::describeMapSettings(list);
    list.addParamTexture("diffuse_reflectance", AColor(Color(0.81f, 0.81f, 0.69f), 1.0f), PARAM_SINGLE);
    SSSPrepassMap::describeRadius(list);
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
    // Refreshed before scatters() is asked, not after.
    if (QuilParameterList* list = getParameterList()) list->cacheParams(0.0);
    if (prepass.scatters()) prepass.lightMap.registerWith(renderer);
}

void BRDFSSS2::frameBegin(QuilRenderer* renderer) {
    SimpleBSDF::frameBegin(renderer);
    // A null renderer or sequence gives one thread.
    QuilSequenceData* sequence = renderer ? renderer->getSequenceData() : nullptr;
    if (prepass.scatters()) prepass.setUpLightMap(prepassRate, sequence ? sequence->threadCount : 1, interpolationAccuracy);
    unitsFactor = prepass.computeUnitsFactor(sequence, scale);
    prepass.computeAlbedoTable();
}

void BRDFSSS2::initBSDF(QuilContext& sc, Element* element, int) {
    const Color reflectance = reflectanceTex ? reflectanceTex->getTexColor(sc).color : defaultReflectance;
    Color radius = radiusTex ? radiusTex->getTexColor(sc).color : defaultRadius;
    // Scales all channels alike: a multiplier of 2 turns the default radius into (1.84, 1.04,
    // 0.35).
    if (radiusMultTex) radius *= radiusMultTex->getTexFloat(sc);
    element->initSSS(sc, prepass, reflectance, radius, unitsFactor, prepassRate, nullptr);
}

}  // namespace QUtils
