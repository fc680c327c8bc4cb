// "TexRGBTintMax": the red, green and blue of a colour texture weight three tint colours.
#include "maxcompat/textures/TexRGBTint.h"

#include "framework/texture/QuilTexture.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Uses the three tint colours as the columns of a 3x3 matrix applied to the input colour; alpha
// and bump come from the input untouched by the tints. The colour and its bounds share the same
// matrix step, and a missing texture counts as opaque white in both.
class TexRGBTint : public QuilTexture {
public:
    explicit TexRGBTint(QuilPluginDesc* desc) : QuilTexture(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("texture", &texture);
        list->setParamCache("red", &red);
        list->setParamCache("green", &green);
        list->setParamCache("blue", &blue);
    }

    AColor getTexColor(QuilContext& rc) override {
        const AColor c = colorOr(texture, rc, AColor(1.0f, 1.0f, 1.0f, 1.0f));
        return AColor(tint(c.color), c.alpha);
    }

    void getTexColorBounds(AColor& min, AColor& max) override {
        if (!texture) {
            // White input weights each tint by 1, so the colour is constant and both bounds are
            // the plain sum.
            min = max = AColor(red + green + blue, 1.0f);
            return;
        }
        AColor lo, hi;
        texture->getTexColorBounds(lo, hi);
        const Color x = tint(lo.color), y = tint(hi.color);
        // A negative tint component reverses the order: with -1 for red and 0 for the others, red
        // 0.2 to 0.8 maps to -0.2 and -0.8, so the ends are sorted per channel.
        for (int i = 0; i < 3; ++i) {
            min.color[i] = min2(x[i], y[i]);
            max.color[i] = max2(x[i], y[i]);
        }
        min.alpha = lo.alpha;
        max.alpha = hi.alpha;
    }

    Vector getTexBumpVector(QuilContext& rc) override { return bumpOf(texture, rc); }

private:
    Color tint(const Color& c) const {
        Color out;
        // Nothing is clamped, so bright tints can push a channel above 1. The default pure red,
        // green and blue form the identity and return the colour as it was.
        for (int i = 0; i < 3; ++i) out[i] = red[i] * c.r + green[i] * c.g + blue[i] * c.b;
        return out;
    }

    Color red, green, blue;
    TextureInterface* texture = nullptr;
};

}  // namespace

TexRGBTintDesc::TexRGBTintDesc() : MaxPluginDesc(2009032301, "TexRGBTintMax", MaxInterfaceSet::ColorTexture) {
    params.addParamTexture("texture", AColor(1.0f, 1.0f, 1.0f, 1.0f), PARAM_SINGLE, "The texture");
    params.addParamColor("red", Color(1.0f, 0.0f, 0.0f), PARAM_SINGLE, "The red color");
    params.addParamColor("green", Color(0.0f, 1.0f, 0.0f), PARAM_SINGLE, "The green color");
    params.addParamColor("blue", Color(0.0f, 0.0f, 1.0f), PARAM_SINGLE, "The blue color");
    publish(params);
}

Plugin* TexRGBTintDesc::newPlugin(PluginBase*) { return new TexRGBTint(this); }
