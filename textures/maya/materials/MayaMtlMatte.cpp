/*
 * Shades camera hits on a base material with changed opacity and hands other rays straight to the
 * base. The parameter cache fills the members and frameBegin turns the base plug-in into
 * interfaces; until then shade acts as if no base were connected. Except for the black hole, a
 * mode lets the base fill rc.mtlResult first and then rewrites only the two alpha members.
 */
#include "textures/maya/materials/MayaMtlMatte.h"

#include "qutils/Fragment.h"
#include "qutils/QuilContext.h"
#include "textures/single/common/ColorInputs.h"

namespace QUtils {

namespace {

// Solid alpha has no enumerator: it is the last branch of shade, taken by values that match none
// of these.
enum MatteMode { BlackHole = 0, SolidMatte = 1, OpacityGain = 2 };

inline Color grey(float v) { return Color(v, v, v); }

}  // namespace

MayaMtlMatteParams::MayaMtlMatteParams() {
    addParamInt("mode", 2, PARAM_SINGLE, "The matte mode (0 - black hole; 1 - solid matte; 2 - opacity gain; 3 - solid alpha)");
    addParamPlugin("base_mtl", 0, PARAM_SINGLE, "Base material");
    addParamTextureFloat("matte_opacity", PARAM_SINGLE, "Matte opacity (0 is transparent; 1 is opaque or normal)");
    addParamTextureFloat("alpha_transparency", PARAM_SINGLE, "Alpha transparency (used only in mode 3)");
}

MayaMtlMatte::MayaMtlMatte(QuilPluginDesc* desc) : QuilMaterial(desc) {
    QuilParameterList* params = getParameterList();
    params->setParamCache("mode", &mode);
    params->setParamCache("base_mtl", &baseMtl);
    params->setParamCache("matte_opacity", &matteOpacity);
    params->setParamCache("alpha_transparency", &alphaTransparency);
}

void MayaMtlMatte::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    base.lookUp(baseMtl);
}

// Without a base everything goes black and the fragments restart with weight 1; with one, the
// base shades as for a matte pass, then keeps only its extra colour.
int MayaMtlMatte::shadeBlackHole(QuilContext& rc) {
    QuilContext::MaterialResult& result = rc.mtlResult;
    if (!base.exists()) {
        result.color = result.transparency = result.alpha = result.alphaTransparency = grey(0.0f);
        if (rc.fragments)
            for (int i = 0; i < rc.fragments->getCount(); ++i) rc.fragments->get(i)->reset(1.0f);
        return 0;
    }
    // The flag holds only for the base's call; restoring the saved value keeps it from reaching
    // whatever shades next with this context.
    const int flags = rc.rayFlags;
    rc.rayFlags |= QuilContext::RAY_MATTE_PASS;
    const int shaded = base.shade(rc);
    rc.rayFlags = flags;
    result.color = result.alpha = result.alphaTransparency = grey(0.0f);
    return shaded;
}

int MayaMtlMatte::shade(QuilContext& rc) {
    if (!(rc.rayFlags & QuilContext::RAY_CAMERA) || rc.shadeIndex > 0) return base.shade(rc);
    if (mode == BlackHole) return shadeBlackHole(rc);
    const int shaded = base.shade(rc);
    const float opacity = floatOr(matteOpacity, rc, 1.0f);
    QuilContext::MaterialResult& result = rc.mtlResult;
    if (mode == SolidMatte) {
        result.alpha = grey(opacity);
        result.alphaTransparency = grey(0.0f);
    } else if (mode == OpacityGain) {
        // A base with alpha 0.8 and transparency 0.2 at opacity 0.5 gives 0.4 and 0.1 + 0.5 = 0.6,
        // so a pair that sums to 1 still does.
        result.alpha = result.alpha * opacity;
        result.alphaTransparency = result.alphaTransparency * opacity + grey(1.0f - opacity);
    } else {
        // The value acts as a switch: 0.1 gives 0, 0.11 gives 1, and an unconnected input counts
        // as 1.
        const float transparency = floatOr(alphaTransparency, rc, 1.0f);
        result.alpha = grey(opacity);
        result.alphaTransparency = grey(transparency > 0.1f ? 1.0f : 0.0f);
    }
    return shaded;
}

}  // namespace QUtils
