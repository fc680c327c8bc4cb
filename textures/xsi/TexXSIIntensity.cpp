// TexXSIIntensity: the weighted intensity of its input's colour, scaled, as a grey with the
// input's alpha.
#include "framework/texture/CommonTexture.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

// Evaluates one colour input and returns a single weighted sum of its red, green and blue in all
// three channels. The constructor ties the two members to the parameters that TexXSIIntensityDesc
// declares under the same names, and getColorValid reads them at each shading point.
class TexXSIIntensity : public CommonTexture {
public:
    explicit TexXSIIntensity(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("xsi_color", &color);
        params->setParamCache("factor", &factor);
    }

    AColor getColorValid(QuilContext& rc, bool*) override {
        if (!color) return AColor(0.0f, 0.0f, 0.0f, 1.0f);
        const AColor c = color->getTexColor(rc);
        // The weights sum to 1, so a grey input keeps its value at factor 1. The result is not
        // clamped: (1, 0.5, 0) with factor 2 gives (0.299 + 0.2935) * 2 = 1.185.
        const float x = (0.299f * c.color.r + 0.587f * c.color.g + 0.114f * c.color.b) * factor;
        return AColor(x, x, x, c.alpha);
    }

    void getColorBounds(AColor& min, AColor& max) override {
        min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
    }

    Vector getBumpVector(QuilContext&, bool*) override { return Vector(0.0f, 0.0f, 0.0f); }

private:
    TextureInterface* color = nullptr;
    float factor = 1.0f;
};

TexXSIIntensityDesc::TexXSIIntensityDesc() : XsiPluginDesc(2008041244, "TexXSIIntensity", 0) {
    params.addParamTexture("xsi_color", -1, "Color or Texture");
    params.addParamFloat("factor", 1.0f, -1, "multiply factor");
    publish(params);
}

Plugin* TexXSIIntensityDesc::newPlugin(PluginBase*) { return new TexXSIIntensity(this); }
