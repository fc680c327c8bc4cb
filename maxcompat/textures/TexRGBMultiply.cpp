// "TexRGBMultiplyMax": the channel-wise product of two colour textures, the alpha chosen by
// "alpha_mode".
#include "maxcompat/textures/TexRGBMultiply.h"

#include "framework/texture/QuilTexture.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Evaluates both inputs at the shading point and combines them, treating a missing one as opaque
// white so that the other passes through unchanged. The colour, its bounds and its bump are worked
// out separately, so a change to the product or to the alpha rule has to be made in each that
// depends on it.
class TexRGBMultiply : public QuilTexture {
public:
    explicit TexRGBMultiply(QuilPluginDesc* desc) : QuilTexture(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("color_a", &colorA);
        list->setParamCache("color_b", &colorB);
        list->setParamCache("alpha_mode", &alphaMode);
    }

    AColor getTexColor(QuilContext& rc) override {
        const AColor a = colorOr(colorA, rc, opaqueWhite()), b = colorOr(colorB, rc, opaqueWhite());
        float alpha;
        // Alphas 0.5 and 0.4 give 0.5 in mode 0, 0.4 in mode 1 and 0.2 otherwise.
        switch (alphaMode) {
            case 0: alpha = a.alpha; break;
            case 1: alpha = b.alpha; break;
            default: alpha = a.alpha * b.alpha; break;  // 2, and any code outside 0-2
        }
        return AColor(a.color * b.color, alpha);
    }

    void getTexColorBounds(AColor& min, AColor& max) override {
        AColor aLo, aHi, bLo, bHi;
        boundsOr(colorA, aLo, aHi, opaqueWhite());
        boundsOr(colorB, bLo, bHi, opaqueWhite());
        // Alpha joins the product loop only when the modes in getTexColor would multiply it,
        // unknown codes included; otherwise the loop leaves it unset and the branches below copy
        // it.
        const int alphaChannels = alphaMode == 0 || alphaMode == 1 ? 3 : 4;
        for (int i = 0; i < alphaChannels; ++i) productRange(channel(aLo, i), channel(aHi, i), channel(bLo, i),
                                                             channel(bHi, i), channel(min, i), channel(max, i));
        if (alphaMode == 0) {
            min.alpha = aLo.alpha;
            max.alpha = aHi.alpha;
        } else if (alphaMode == 1) {
            min.alpha = bLo.alpha;
            max.alpha = bHi.alpha;
        }
    }

    Vector getTexBumpVector(QuilContext& rc) override {
        // A missing input is constant white, so its own slope is nil and its factor is 1: the
        // other bump is returned unscaled.
        if (!colorA || !colorB) return colorA ? colorA->getTexBumpVector(rc) : bumpOf(colorB, rc);
        const float ia = intensity(colorA->getTexColor(rc)), ib = intensity(colorB->getTexColor(rc));
        // Product rule, (ab)' = a'b + b'a, with the intensities standing in for the colours.
        return colorA->getTexBumpVector(rc) * ib + colorB->getTexBumpVector(rc) * ia;
    }

private:
    static void productRange(float aLo, float aHi, float bLo, float bHi, float& lo, float& hi) {
        // All four corners are needed because inputs may be negative: [-1, 2] times [-3, 1] gives
        // 2, -6, -1 and 3, hence the range -6 to 3.
        const float p0 = aHi * bHi, p1 = aHi * bLo, p2 = aLo * bHi, p3 = aLo * bLo;
        lo = min4(p0, p1, p2, p3);
        hi = max4(p0, p1, p2, p3);
    }

    TextureInterface* colorA = nullptr;
    TextureInterface* colorB = nullptr;
    int alphaMode = 2;
};

}  // namespace

TexRGBMultiplyDesc::TexRGBMultiplyDesc()
    : MaxPluginDesc(2009032302, "TexRGBMultiplyMax", MaxInterfaceSet::ColorTexture) {
    params.addParamTexture("color_a", opaqueWhite(), PARAM_SINGLE, "The first texture");
    params.addParamTexture("color_b", opaqueWhite(), PARAM_SINGLE, "The second texture");
    params.addParamInt("alpha_mode", 2, PARAM_SINGLE, "Alpha mode (0 - from color_a, 1 - from color_b, 2 - multiply");
    publish(params);
}

Plugin* TexRGBMultiplyDesc::newPlugin(PluginBase*) { return new TexRGBMultiply(this); }
