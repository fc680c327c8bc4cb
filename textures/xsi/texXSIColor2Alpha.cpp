// texXSIColor2Alpha: a colour's alpha spread over all four channels, scaled by a float texture.
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiColorBounds.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

class texXSIColor2Alpha : public XsiPatternTexture {
public:
    // Without a parameter list the members keep their null defaults, and both colour methods then
    // work from their fallbacks.
    explicit texXSIColor2Alpha(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        // The cache gets the address of the member, so the name here must match the one registered
        // in the descriptor.
        params->setParamCache("clr_txt", &color);
        params->setParamCache("intensity_txt", &intensity);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector&) override {
        AColor r(0.0f, 0.0f, 0.0f, 1.0f);
        if (color) {
            // Only alpha is used: an alpha of 0.25 with an intensity of 2 gives 0.5 in all four
            // channels.
            const float a = color->getTexColor(rc).alpha;
            r = AColor(a, a, a, a);
        }
        return r * floatOr(intensity, rc, 1.0f);
    }

    void getColorRange(AColor& min, AColor& max) override {
        // Same fallback as in getColorAtUVW, so without a colour texture the range is that single
        // value. The intensity still scales it below, so a change to one method needs the same
        // change in the other.
        min = max = AColor(0.0f, 0.0f, 0.0f, 1.0f);
        if (color) {
            AColor lo, hi;
            color->getTexColorBounds(lo, hi);
            const float top = lo.alpha < hi.alpha ? hi.alpha : lo.alpha;
            min = AColor(lo.alpha, lo.alpha, lo.alpha, lo.alpha);
            max = AColor(top, top, top, top);
        }
        scaleBounds(intensity, min, max);
    }

private:
    TextureInterface* color = nullptr;
    TextureFloatInterface* intensity = nullptr;
};

texXSIColor2AlphaDesc::texXSIColor2AlphaDesc() : XsiPluginDesc(2009040833, "texXSIColor2Alpha", 0), params(0) {
    params.addParamTexture("clr_txt", -1, "Scalar2Alpha will be calculated on the base of a color texture");
    params.addParamTextureFloat("intensity_txt", -1, "The intensity to output");
    publish(params);
}

Plugin* texXSIColor2AlphaDesc::newPlugin(PluginBase*) { return new texXSIColor2Alpha(this); }
