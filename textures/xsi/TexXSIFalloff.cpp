// TexXSIFalloff: a front and a side colour blended by how directly the surface faces the ray,
// the same on either side of the surface.
#include <algorithm>
#include <cmath>

#include "framework/texture/QuilTexture.h"
#include "qutils/QuilContext.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

class TexXSIFalloff : public QuilTexture {
public:
    explicit TexXSIFalloff(QuilPluginDesc* desc) : QuilTexture(desc) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("curve_falloff", &curveFalloff);
        params->setParamCache("facing_refl", &facingRefl);
        params->setParamCache("perp_refl", &perpRefl);
        params->setParamCache("white_color", &front);
        params->setParamCache("black_color", &side);
    }

    AColor getTexColor(QuilContext& rc) override {
        const AColor F = colorOr(front, rc, AColor(1.0f, 1.0f, 1.0f, 1.0f));
        const AColor S = colorOr(side, rc, AColor(0.0f, 0.0f, 0.0f, 0.0f));
        const Vector& d = rc.rayDir;
        const Vector& n = rc.smoothNormal;
        const double c = -(double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z);
        // The front colour's share |c|^curve stays in [0, 1] for curves from 0 up; a negative
        // curve would grow it without bound (infinite at grazing angles) and acts as 0.
        const double curve = curveFalloff > 0.0f ? double(curveFalloff) : 0.0;
        const float u = float(std::pow(std::fabs(c), curve));
        return F * (facingRefl * u) + S * (perpRefl * (1.0f - u));
    }

    void getTexColorBounds(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(front, AColor(1.0f, 1.0f, 1.0f, 1.0f));
        range.includeInput(side, AColor(0.0f, 0.0f, 0.0f, 1.0f));
        range.get(min, max);
    }

private:
    float curveFalloff = 1.0f, facingRefl = 1.0f, perpRefl = 1.0f;
    TextureInterface* front = nullptr;
    TextureInterface* side = nullptr;
};

TexXSIFalloffDesc::TexXSIFalloffDesc() : XsiPluginDesc(2008041801, "TexXSIFalloff", 0) {
    params.addParamFloat("curve_falloff", 1.0f, -1, "Curve falloff");
    params.addParamFloat("facing_refl", 1.0f, -1, "Facing reflectivity");
    params.addParamFloat("perp_refl", 1.0f, -1, "Perpendicular reflectivity");
    params.addParamTexture("white_color", -1, "Refraction (front) color");
    params.addParamTexture("black_color", -1, "Reflection (side) color");
    publish(params);
}

Plugin* TexXSIFalloffDesc::newPlugin(PluginBase*) { return new TexXSIFalloff(this); }
