// "ColorTextureToMono": the intensity of a colour texture, scaled, as a float texture.
#include "maxcompat/colour/ColorTextureToMono.h"

#include "framework/texture/QuilTexture.h"

using namespace QUtils;

namespace {

// The three channels weigh the same, so pure green gives 1/3, and alpha is ignored.
float mean(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }

class ColorTextureToMono : public QuilTextureFloat {
public:
    explicit ColorTextureToMono(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("value", &value);
        list->setParamCache("color_texture", &colorTexture);
    }

    float getTexFloat(QuilContext& rc) override {
        // A multiplier of 0 skips the texture lookup. With no texture the multiplier itself is the
        // result, as if the texture were white.
        if (value == 0.0f || !colorTexture) return value;
        return mean(colorTexture->getTexColor(rc)) * value;
    }

    // Not reordered: a negative multiplier gives a minimum above the maximum.
    void getTexFloatBounds(float& min, float& max) override {
        // Starting from 1 makes both bounds equal to value when no texture is connected, matching
        // getTexFloat. With value 2, means of 0.1 and 0.6 give 0.2 and 1.2.
        min = max = 1.0f;
        if (colorTexture) {
            AColor lo, hi;
            colorTexture->getTexColorBounds(lo, hi);
            min = mean(lo);
            max = mean(hi);
        }
        min *= value;
        max *= value;
    }

private:
    float value = 0.0f;
    TextureInterface* colorTexture = nullptr;
};

}  // namespace

// With the default value of 0 the texture returns 0 until a multiplier is set, even when a colour
// texture is connected.
ColorTextureToMonoDesc::ColorTextureToMonoDesc()
    : MaxPluginDesc(2009072801, "ColorTextureToMono", MaxInterfaceSet::FloatTexture) {
    params.addParamFloat("value", 0.0f);
    params.addParamTexture("color_texture", AColor(0.0f, 0.0f, 0.0f, 0.0f));
    publish(params);
}

Plugin* ColorTextureToMonoDesc::newPlugin(PluginBase*) { return new ColorTextureToMono(this); }
