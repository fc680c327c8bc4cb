/*
 * Dims a base material's result and fragments and makes up for it with transparency. frameBegin
 * looks up the base and limits fade, and shade relies on both.
 */
#include "textures/maya/materials/MtlStreakFade.h"

#include <algorithm>

#include "qutils/Fragment.h"
#include "qutils/QuilContext.h"

namespace QUtils {

MtlStreakFadeParams::MtlStreakFadeParams() {
    addParamPlugin("base_mtl", 0, PARAM_SINGLE, "Base material");
    addParamFloat("fade", 1.0f, PARAM_SINGLE, "1.0f - no fade, < 1.0f - fade");
}

MtlStreakFade::MtlStreakFade(QuilPluginDesc* desc) : QuilMaterial(desc) {
    getParameterList()->setParamCache("base_mtl", &baseMtl);
    getParameterList()->setParamCache("fade", &fade);
}

void MtlStreakFade::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    base.lookUp(baseMtl);
    fade = std::min(std::max(fade, 0.0f), 1.0f);
}

int MtlStreakFade::shade(QuilContext& rc) {
    const int shaded = base.shade(rc);
    // No fade returns before the fragments are touched.
    if (!(fade < 1.0f)) return shaded;
    const float b = (1.0f - fade) * rc.hitInfo.hitParam;
    const float k = std::max(0.0f, 1.0f - b);
    QuilContext::MaterialResult& result = rc.mtlResult;
    result.color *= k;
    result.transparency *= k;
    result.alpha *= k;
    result.alphaTransparency *= k;
    if (rc.fragments) rc.fragments->multiply(Color(k, k, k), 1);
    // Added after the scaling, or b would be scaled as well. It has no upper limit: fade 0.5 at
    // hitParam 4 gives k = 0 and b = 2, so black transparencies end at 2.
    result.transparency += Color(b, b, b);
    result.alphaTransparency += Color(b, b, b);
    return shaded;
}

}  // namespace QUtils
