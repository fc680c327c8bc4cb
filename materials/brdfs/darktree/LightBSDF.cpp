/*
 * Evaluates an emitting layer at one hit. setup stores the colours and derives the flipped flag,
 * which traceForward, getSelfIllumination and getBRDF read later, so it has to run first. Light
 * samples are only attenuated by the transparency, and the emission enters through the traced
 * result and the self-illumination query.
 */
#include "materials/brdfs/darktree/LightBSDF.h"

#include "materials/brdfs/darktree/SideRule.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"

namespace QUtils {

void LightBSDF::setup(const QuilContext& sc, const Color& emit, const Color& givenTransparency, int givenSideWord,
                      int givenTraceEmission) {
    emitColor = emit;
    transparency = givenTransparency;
    sideWord = givenSideWord;
    traceEmission = givenTraceEmission;
    // Back side 1 with transmission side 0 gives 1; both at 1 give 0.
    flipped = sc.backSide ? !sc.transmissionSide : sc.transmissionSide;
}

Color LightBSDF::getDiffuseColor(Color& light) {
    light *= transparency;
    return Color();
}

Color LightBSDF::eval(const QuilContext&, const Vector&, Color& lightColor, Color& rawColor, float, int) {
    lightColor *= transparency;
    rawColor *= transparency;
    return Color();
}

void LightBSDF::traceForward(QuilContext& sc, int) {
    const Color emitted = (flipped && !traceEmission) ? Color() : emitColor;
    QuilContext::MaterialResult& result = sc.mtlResult;
    result.color = emitted;
    result.transparency = result.alphaTransparency = transparency;
    // The lower bound matters for transparency above 1: 1.2 gives alpha 0, not -0.2.
    result.alpha = clampColor(Color(1.0f, 1.0f, 1.0f) - transparency, 0.0f, 1e30f);
    if (sc.channelWriter) writeChannelByAlias(sc, selfIlluminationAlias, emitted);
}

Color LightBSDF::getTransparency(const QuilContext& sc) {
    return (sc.rayFlags & opaqueShadowFlag) ? Color() : transparency;
}

Color LightBSDF::getSelfIllumination(const QuilContext&) {
    // The side word decides here, whereas traceForward goes by traceEmission, so the two can
    // differ for one hit.
    return (flipped && sideWord == 0) ? Color() : emitColor;
}

BRDFSampler* LightBSDF::getBRDF(int side) { return sideRuleAnswers(side, sideWord, flipped) ? this : nullptr; }

}  // namespace QUtils
