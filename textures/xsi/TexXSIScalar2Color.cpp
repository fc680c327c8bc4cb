// TexXSIScalar2Color: a colour input with its alpha replaced, or a scalar copied to r, g and b;
// the alpha is a parameter.
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

// Builds a colour from one of two inputs and a constant alpha. The colour input has priority: the
// scalar is evaluated only when no colour is connected. getColorRange makes the same choice as
// getColorAtUVW, so a change to one must be matched in the other.
class TexXSIScalar2Color : public XsiPatternTexture {
public:
    explicit TexXSIScalar2Color(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("clr_txt", &color);
        params->setParamCache("float_txt", &scalar);
        params->setParamCache("alpha", &alpha);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector&) override {
        if (color) return AColor(color->getTexColor(rc).color, alpha);
        // With neither input connected the result is black, still with the alpha parameter.
        const float v = scalar ? scalar->getTexFloat(rc) : 0.0f;
        return AColor(v, v, v, alpha);
    }

    void getColorRange(AColor& min, AColor& max) override {
        if (color) {
            color->getTexColorBounds(min, max);
            // The input's own alpha never reaches the output, so its alpha bounds are replaced too
            // and collapse to the one constant.
            min.alpha = max.alpha = alpha;
            return;
        }
        float lo = 0.0f, hi = 0.0f;
        if (scalar) scalar->getTexFloatBounds(lo, hi);
        // The scalar is copied without clamping, so its bounds carry over to the three channels as
        // they are.
        min = AColor(lo, lo, lo, alpha);
        max = AColor(hi, hi, hi, alpha);
    }

private:
    TextureInterface* color = nullptr;
    TextureFloatInterface* scalar = nullptr;
    float alpha = 1.0f;
};

TexXSIScalar2ColorDesc::TexXSIScalar2ColorDesc() : XsiPluginDesc(2008021428, "TexXSIScalar2Color", 0), params(0) {
    params.addParamTexture("clr_txt", -1, "Scalar2Color will be calculated on the base of a color or float texture");
    params.addParamTextureFloat("float_txt", -1,
                                "Specifies the input scalar value (value between 0 and 1) to be copied to RGB channels");
    params.addParamFloat("alpha", 1.0f, -1, "Specifies the input scalar value to be copied to the alpha channel of the output");
    publish(params);
}

Plugin* TexXSIScalar2ColorDesc::newPlugin(PluginBase*) { return new TexXSIScalar2Color(this); }
