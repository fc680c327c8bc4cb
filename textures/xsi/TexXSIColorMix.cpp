// TexXSIColorMix: scales the colour of its input, optionally inverted, turned into the grey of
// the input's alpha, or made opaque.
#include <algorithm>

#include "framework/texture/CommonTexture.h"
#include "textures/xsi/XsiColorBounds.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

// Recolours one input texture through a fixed chain of optional steps: inversion, replacement by
// alpha, scaling and forced opacity. The whole chain sits in one private function, which colour
// lookups apply to each sample and the bounds query hands to mappedBounds, so both obey the same
// switches.
class TexXSIColorMix : public CommonTexture {
public:
    explicit TexXSIColorMix(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("xsi_color", &color);
        params->setParamCache("xsi_scale", &scale);
        params->setParamCache("use_alpha", &useAlpha);
        params->setParamCache("xsi_invert", &invert);
        params->setParamCache("fix_alpha_to_1", &fixAlpha);
    }

    AColor getColorValid(QuilContext& rc, bool*) override {
        // A missing input returns opaque black before any adjustment, so neither inversion nor
        // scale affects it.
        if (!color) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
        return adjusted(color->getTexColor(rc));
    }

    void getColorBounds(AColor& min, AColor& max) override {
        if (!color) {
            min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
            max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
            return;
        }
        // Inversion reverses order: 0.2 and 0.7 become 0.8 and 0.3, so a mapped minimum can be the
        // larger value.
        mappedBounds(*color, min, max, [this](const AColor& c) { return adjusted(c); });
    }

    Vector getBumpVector(QuilContext&, bool*) override { return Vector(0.0f, 0.0f, 0.0f); }

private:
    AColor adjusted(const AColor& c) const {
        AColor r = c;
        // Components above 1 invert to 0 instead of going negative, so 1.5 gives 0. Alpha is
        // inverted as well.
        if (invert)
            r = AColor(std::max(0.0f, 1.0f - c.color.r), std::max(0.0f, 1.0f - c.color.g),
                       std::max(0.0f, 1.0f - c.color.b), std::max(0.0f, 1.0f - c.alpha));
        // The grey comes from the input's alpha, not the inverted one. With invert also on, an
        // alpha of 0.25 gives grey 0.25 and alpha 0.75 before scaling.
        if (useAlpha) r.color = Color(c.alpha, c.alpha, c.alpha);
        r = r * scale;
        // This must follow the scaling, so that alpha is exactly 1 at any scale.
        if (fixAlpha) r.alpha = 1.0f;
        return r;
    }

    TextureInterface* color = nullptr;
    float scale = 1.0f;
    int useAlpha = 0, invert = 0, fixAlpha = 0;
};

TexXSIColorMixDesc::TexXSIColorMixDesc() : XsiPluginDesc(2008072550, "TexXSIColorMix", 0) {
    params.addParamTexture("xsi_color", -1, "Color or Texture");
    params.addParamFloat("xsi_scale", 1.0f, -1, "Scale color parameter");
    params.addParamBool("use_alpha", false, -1, "Use alpha of the texture as return greyscale value");
    params.addParamBool("xsi_invert", false, -1, "Invert");
    params.addParamBool("fix_alpha_to_1", false, -1, "Make result alpha 1");
    publish(params);
}

Plugin* TexXSIColorMixDesc::newPlugin(PluginBase*) { return new TexXSIColorMix(this); }
