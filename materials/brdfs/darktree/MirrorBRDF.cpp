/*
 * Decides at set-up whether a mirror hit spawns a reflection ray, and then supplies that ray or a
 * depth-limit result. setup must come first, because the other methods read its colours, flags and
 * depth limit. getNewContext hands out a context only while tracing is allowed, and setupContext
 * aims it. Light samples pass through, scaled by the transparency.
 */
#include "materials/brdfs/darktree/MirrorBRDF.h"

#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/brdfs/darktree/SideRule.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/QuilContext.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

void MirrorBRDF::setup(const QuilContext& sc, const Color& colour, const Color& givenTransparency,
                       const Color& givenExitColor, float cutoff, int backSideTrace, int givenSideWord, int givenTraceOn,
                       int depth) {
    const MaterialSettings& settings = settingsAt(sc);
    const Color t = clampColor(givenTransparency, 0.0f, 1.0f);
    // White with transparency 0.5 leaves 0.5. The clamp above keeps this factor from going
    // negative.
    reflectColor = colour * (Color(1.0f, 1.0f, 1.0f) - t);
    transparency = givenTraceOn ? t : Color(1.0f, 1.0f, 1.0f);
    if (sc.rayFlags & QuilContext::RAY_CAUSTICS) reflectColor *= generateCausticsAt(sc);
    flipped = sc.transmissionSide;
    sideWord = givenSideWord;
    traceOn = givenTraceOn;
    maxDepth = (depth == -1 || settings.options.limitDepth) ? settings.options.maxDepth : depth;
    const Color& w = sc.rayWeight;
    // Mean of the reflection's three channels after the path's weight. The test below uses >=, so
    // a black reflection is dropped even with a cutoff of 0.
    const float weighted = (reflectColor.r * w.r + reflectColor.g * w.g + reflectColor.b * w.b) / 3.0f;
    const bool backSideBlocked = backSideTrace && sc.transmissionSide;
    noTrace = sc.rayDepth >= maxDepth || !settings.options.reflectionRefraction || backSideBlocked ||
              cutoff >= weighted || ((sc.rayFlags & QuilContext::RAY_GI) && !settings.gi.reflectCaustics);
    // A mirror blocked on this side lets everything through. reflectColor was computed earlier and
    // keeps its value.
    if (noTrace && backSideBlocked) transparency = Color(1.0f, 1.0f, 1.0f);
    exitColor = givenExitColor;
    newContext = nullptr;
    channels = RenderChannelsInfo::reflectChannels(sc);
}

Color MirrorBRDF::getDiffuseColor(Color& light) {
    light *= transparency;
    return Color();
}

Color MirrorBRDF::eval(const QuilContext&, const Vector&, Color& lightColor, Color& rawColor, float, int) {
    lightColor *= transparency;
    rawColor *= transparency;
    return Color();
}

void MirrorBRDF::traceForward(QuilContext& sc, int doDiffuse) {
    // A hit stopped by the cutoff alone is still below the depth limit, so it takes this branch
    // and getNewContext gives it no ray.
    if (!traceOn || sc.rayDepth < maxDepth) {
        BRDFSampler::traceForward(sc, doDiffuse);
        return;
    }
    QuilContext::MaterialResult& result = sc.mtlResult;
    result.transparency = result.alphaTransparency = transparency;
    result.color = exitColor * reflectColor;
    result.alpha = clampColor(Color(1.0f, 1.0f, 1.0f) - transparency, 0.0f, 1e30f);
    if (!channels || !sc.channelWriter) return;
    const Color values[3] = {result.color, reflectColor, exitColor};
    for (int k = 0; k < 3; ++k)
        if (channels->indices[k] != -1) sc.channelWriter->writeColor(channels->indices[k], values[k]);
}

QuilContext* MirrorBRDF::getNewContext(QuilContext& sc, int&, int) {
    if (!traceOn || noTrace) return nullptr;
    newContext = sc.newSpawnContext(1, reflectColor, reflectionRayFlags, -sc.rayDir);
    return newContext;
}

float MirrorBRDF::setupContext(const QuilContext& sc, QuilContext& spawned, float, int) {
    const Vector& d = sc.rayDir;
    Vector r = mirrorAbout(d, sc.bumpedNormal);
    // A negative product means r left on the far side of the surface. For d (0, 0.6, -0.8),
    // shading normal (0, 1, 0) and geometric normal (0, 0, 1), r is (0, -0.6, -0.8) and the
    // product -0.64, so r becomes (0, 0.6, 0.8).
    if (-preciseDot(d, sc.geomNormal) * preciseDot(r, sc.geomNormal) < 0.0) r = mirrorAbout(d, sc.geomNormal);
    setReflectDerivs(sc, spawned, r, 0, 1e18f);
    spawned.setRay(sc.shadePoint, r, r, 0.0, 1e18);
    return 1.0f;
}

BRDFSampler* MirrorBRDF::getBRDF(int side) { return sideRuleAnswers(side, sideWord, flipped) ? this : nullptr; }

}  // namespace QUtils
