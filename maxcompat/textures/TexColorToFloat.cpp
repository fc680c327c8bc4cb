// "TexColorToFloat": the intensity of a colour texture as a float texture.
#include "maxcompat/textures/TexColorToFloat.h"

#include "framework/texture/QuilTexture.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Without an input the value and both bounds are 0, so the range still matches what getTexFloat
// returns.
class TexColorToFloat : public QuilTextureFloat {
public:
    explicit TexColorToFloat(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        getParameterList()->setParamCache("input", &input);
    }

    float getTexFloat(QuilContext& rc) override { return input ? intensity(input->getTexColor(rc)) : 0.0f; }

    void getTexFloatBounds(float& min, float& max) override {
        if (!input) {
            min = max = 0.0f;
            return;
        }
        AColor lo, hi;
        input->getTexColorBounds(lo, hi);
        // The intensity is taken as a mean of the channels, which cannot leave the span from the
        // smallest to the largest channel. Bounds of (0.1, 0.2, 0.3) and (0.5, 0.9, 0.6) therefore
        // give 0.1 to 0.9.
        min = minRGB(lo);
        max = maxRGB(hi);
    }

    Vector getTexBumpVector(QuilContext& rc) override { return bumpOf(input, rc); }

private:
    // Filled through the parameter cache set up in the constructor; null while no texture is
    // connected.
    TextureInterface* input = nullptr;
};

}  // namespace

TexColorToFloatDesc::TexColorToFloatDesc()
    : MaxPluginDesc(2009042401, "TexColorToFloat", MaxInterfaceSet::FloatTexture) {
    params.addParamTexture("input", PARAM_SINGLE, "The color value");
    publish(params);
}

Plugin* TexColorToFloatDesc::newPlugin(PluginBase*) { return new TexColorToFloat(this); }
