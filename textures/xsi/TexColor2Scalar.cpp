// TexColor2Scalar: the average of a colour's components (alpha included on request), scaled by
// a float texture.
#include "framework/texture/QuilTexture.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

// Turns a colour into a single float: the constructor binds three parameters declared by the
// descriptor, and getTexFloat evaluates the two textures and averages the colour.
class TexColor2Scalar : public QuilTextureFloat {
public:
    explicit TexColor2Scalar(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("clr_txt", &color);
        params->setParamCache("mult", &mult);
        params->setParamCache("use_alpha", &useAlpha);
    }

    float getTexFloat(QuilContext& rc) override {
        // An unconnected "mult" counts as 1, leaving the average unscaled.
        const float m = floatOr(mult, rc, 1.0f);
        // Without a colour texture the result is 0, whatever the multiplier is.
        if (!color) return 0.0f;
        const AColor c = color->getTexColor(rc);
        // The divisor follows the number of components: with m = 1, colour (0.2, 0.4, 0.6) and
        // alpha 1 give 2.2 * 0.25 = 0.55 here, but 1.2 / 3 = 0.4 below.
        if (useAlpha) return m * (c.color.r + c.color.g + c.color.b + c.alpha) * 0.25f;
        return m * (c.color.r + c.color.g + c.color.b) / 3.0f;
    }

    void getTexFloatBounds(float& min, float& max) override {
        min = -1.0f;
        max = 1.0f;
    }

private:
    TextureInterface* color = nullptr;
    TextureFloatInterface* mult = nullptr;
    int useAlpha = 0;
};

TexColor2ScalarDesc::TexColor2ScalarDesc()
    : XsiPluginDesc(2008090815, "TexColor2Scalar", TextureInterfaceIDs::TextureFloat) {
    params.addParamTexture("clr_txt", -1, "Color texture, which intensity will be used");
    params.addParamTextureFloat("mult", -1, "intensity multiplier");
    // The default of 0 averages red, green and blue only.
    params.addParamInt("use_alpha", 0, -1, "add alpha in the average calculation");
    publish(params);
}

Plugin* TexColor2ScalarDesc::newPlugin(PluginBase*) { return new TexColor2Scalar(this); }
