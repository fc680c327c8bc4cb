/*
 * Declares the material's parameters, ties them to member fields and prepares the state that the
 * per-hit code reads. The constructor hands the fields' addresses to the parameter list, so they
 * hold scene values once renderBegin has cached the parameters. Frame begin then derives the
 * scattering mode, the unit factor and the albedo table from those cached values, so it has to
 * follow render begin. The pre-pass profile, the volume and the channel indices are members that
 * stay shared by the hits of the frame.
 */
#include "materials/brdfs/sss/BRDFSSS2Complex.h"

#include "materials/brdfs/common/RenderChannelList.h"
#include "qutils/QuilRenderer.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

BRDFSSS2Complex::BRDFSSS2Complex(QuilPluginDesc* desc) : SimpleBSDF(desc) {
    QuilParameterList* list = getParameterList();
    // Without a parameter list nothing is bound, and the fields keep the defaults of their
    // declarations.
    if (!list) return;
    list->setParamCache("prepass_rate", &prepassRate);
    list->setParamCache("interpolation_accuracy", &interpolationAccuracy);
    list->setParamCache("scale", &scale);
    list->setParamCache("overall_color", &overallTex);
    list->setParamCache("diffuse_color", &diffuseTex);
    list->setParamCache("diffuse_amount", &diffuseAmountTex);
    list->setParamCache("sub_surface_color", &subsurfaceTex);
    list->setParamCache("scatter_radius", &radiusTex);
    list->setParamCache("scatter_radius_mult", &radiusMultTex);
    list->setParamCache("specular_color", &specularTex);
    list->setParamCache("specular_amount", &specularAmountTex);
    list->setParamCache("specular_glossiness", &glossinessTex);
    list->setParamCache("specular_subdivs", &specularSubdivs);
    list->setParamCache("cutoff_threshold", &cutoffThreshold);
    list->setParamCache("trace_reflections", &traceReflections);
    list->setParamCache("reflection_depth", &reflectionDepth);
    prepass.bind(*list);
    // Also bound into the profile; frame begin puts the profile's mode right.
    list->setParamCache("single_scatter", &singleScatterParam);
}

QuilParameterListDesc* BRDFSSS2Complex::parameters() {
    static QuilParameterListDesc list;
    // The list is static and shared between calls; without this test a second call would append
    // the same parameters again.
    if (list.getNumParams() > 0) return &list;
    SSSPrepassMap::describeMapSettings(list);
    list.addParamTexture("overall_color", AColor(Color(1.0f, 1.0f, 1.0f), 1.0f), PARAM_SINGLE);
    list.addParamTexture("diffuse_color", AColor(Color(0.5f, 0.5f, 0.5f), 1.0f), PARAM_SINGLE);
    // The diffuse layer is off by default: amount 0 gives it transparency 1 and so a black colour
    // in setUpDiffuse.
    list.addParamTextureFloat("diffuse_amount", 0.0f, PARAM_SINGLE);
    list.addParamTexture("sub_surface_color", AColor(Color(0.5f, 0.5f, 0.5f), 1.0f), PARAM_SINGLE);
    SSSPrepassMap::describeRadius(list);
    list.addParamFloat("phase_function", 0.0f, PARAM_SINGLE);
    list.addParamTexture("specular_color", AColor(Color(1.0f, 1.0f, 1.0f), 1.0f), PARAM_SINGLE);
    list.addParamTextureFloat("specular_amount", 1.0f, PARAM_SINGLE);
    list.addParamTextureFloat("specular_glossiness", 0.6f, PARAM_SINGLE);
    list.addParamInt("specular_subdivs", 8, PARAM_SINGLE);
    list.addParamFloat("cutoff_threshold", 0.01f, PARAM_SINGLE);
    list.addParamBool("trace_reflections", false, PARAM_SINGLE);
    list.addParamInt("reflection_depth", 5, PARAM_SINGLE);
    list.addParamInt("single_scatter", 1, PARAM_SINGLE);
    list.addParamInt("subdivs", 8, PARAM_SINGLE, "Single scatter subdivisions");
    list.addParamInt("refraction_depth", 5, PARAM_SINGLE);
    list.addParamBool("front_scatter", true, PARAM_SINGLE);
    list.addParamBool("back_scatter", true, PARAM_SINGLE);
    list.addParamBool("scatter_gi", false, PARAM_SINGLE);
    list.addParamFloat("prepass_blur", 1.2f, PARAM_SINGLE);
    list.addParamPlugin("channels", RenderChannelInterface::ID, PARAM_LIST,
                        "Render channels the result of this BRDF will be written to");
    return &list;
}

void BRDFSSS2Complex::renderBegin(QuilRenderer* renderer) {
    SimpleBSDF::renderBegin(renderer);
    // Has to come before setUpLightMap, which reads the cached rate and accuracy.
    if (QuilParameterList* list = getParameterList()) list->cacheParams(0.0);
    prepass.setUpLightMap(prepassRate, renderer ? renderer->getNumRenderThreads() : 1, interpolationAccuracy);
    // shadePrepass takes -1 as "no map", so an index from an earlier render cannot outlive this
    // reset.
    prepass.lightMap.mapIndex = -1;
    if (prepass.scatters()) prepass.lightMap.registerWith(renderer);
    collectChannelIndices(getParameter("channels"), channelIds);
}

void BRDFSSS2Complex::renderEnd(QuilRenderer* renderer) {
    SimpleBSDF::renderEnd(renderer);
    channelIds.freeMem();
}

void BRDFSSS2Complex::frameBegin(QuilRenderer* renderer) {
    SimpleBSDF::frameBegin(renderer);
    // The scattering code tests for modes 1 and 2 and has no case for 3. Mode 3 therefore runs as
    // 2, and the volume that initBSDF passes along tells the two apart.
    prepass.singleScatter = singleScatterParam == refractiveSingleScatter ? 2 : singleScatterParam;
    unitsFactor = prepass.computeUnitsFactor(renderer ? renderer->getSequenceData() : nullptr, scale);
    prepass.computeAlbedoTable();
    // Both pointers lead back into this object, which owns the volume, so they last as long as it
    // does.
    volume.prepass = &prepass;
    volume.plugin = this;
}

}  // namespace QUtils
