// texXSIColor2Vector: a colour read as a vector, directly or remapped from [0, 1] to [-1, 1] as
// normal maps store directions, scaled by a float texture.
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiColorBounds.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {

const int normalMapMethod = 1;

// Maps each colour channel c to 2c - 1 and leaves alpha alone: (0.5, 0.5, 1) becomes (0, 0, 1),
// and 0 becomes -1.
AColor fromNormalMap(const AColor& c) {
    return AColor(c.color * 2.0f - Color(1.0f, 1.0f, 1.0f), c.alpha);
}

}  // namespace

class texXSIColor2Vector : public XsiPatternTexture {
public:
    explicit texXSIColor2Vector(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("clr_txt", &color);
        params->setParamCache("output_scale", &scale);
        params->setParamCache("method", &method);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector&) override {
        AColor r = colorOr(color, rc, AColor(0.0f, 0.0f, 0.0f, 1.0f));
        // The remap has to come before the scale: 0.75 with a scale of 2 gives 0.5 and then 1,
        // while the other order would give 2. Any method other than 1 is a direct copy. The black
        // fallback is remapped too, to -1 in each colour channel.
        if (method == normalMapMethod) r = fromNormalMap(r);
        return r * floatOr(scale, rc, 1.0f);
    }

    void getColorRange(AColor& min, AColor& max) override {
        min = max = AColor(0.0f, 0.0f, 0.0f, 1.0f);
        if (color) color->getTexColorBounds(min, max);
        if (method == normalMapMethod) {
            // The remap is increasing, so remapping the two ends is enough and keeps their order.
            // As in getColorAtUVW, the scale follows it.
            min = fromNormalMap(min);
            max = fromNormalMap(max);
        }
        scaleBounds(scale, min, max);
    }

private:
    TextureInterface* color = nullptr;
    TextureFloatInterface* scale = nullptr;
    // Matches the default registered in the descriptor, so direct copy applies either way.
    int method = 0;
};

texXSIColor2VectorDesc::texXSIColor2VectorDesc() : XsiPluginDesc(2009082112, "texXSIColor2Vector", 0), params(0) {
    params.addParamTexture("clr_txt", -1, "Scalar2Vector will be calculated on the base of a color texture");
    // Registered as a list of one; read as a single float texture.
    params.addParamTextureFloat("output_scale", 1, "The intensity to output");
    params.addParamInt("method", 0, -1, "method: direct copy(0), normal map(1)");
    publish(params);
}

Plugin* texXSIColor2VectorDesc::newPlugin(PluginBase*) { return new texXSIColor2Vector(this); }
