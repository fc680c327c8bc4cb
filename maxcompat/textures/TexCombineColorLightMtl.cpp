// "TexCombineColorLightMtl": a texture laid over a constant colour by the texture's own alpha,
// the result scaled; it describes itself for the material description only.
#include "maxcompat/textures/TexCombineColorLightMtl.h"

#include <cmath>
#include <limits>

#include "maxcompat/library/MaxRTTexture.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

class TexCombineColorLightMtl : public MaxRTTexture {
public:
    explicit TexCombineColorLightMtl(QuilPluginDesc* desc) : MaxRTTexture(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("color", &color);
        list->setParamCache("texture", &texture);
        list->setParamCache("result_multiplier", &multiplier);
    }

    AColor getTexColor(QuilContext& rc) override {
        if (!texture) return AColor(color, 1.0f);
        const AColor t = texture->getTexColor(rc);
        return AColor(over(t.color, t.alpha), 1.0f);
    }

    void getTexColorBounds(AColor& min, AColor& max) override {
        if (!texture) {
            min = max = AColor(color, 1.0f);
            return;
        }
        AColor lo, hi;
        texture->getTexColorBounds(lo, hi);
        blendCornerRange([this](const Color& c, float a) { return over(c, a); }, lo, hi, min, max);
    }

    Vector getTexBumpVector(QuilContext& rc) override {
        return texture ? texture->getTexBumpVector(rc) * multiplier : Vector();
    }

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        if (!isMaterialDescriptor(target)) return 0;
        source.printf("color %f %f %f %f\n", double(color.r), double(color.g), double(color.b), 1.0);
        source.printf("float %f\n", double(multiplier));
        getRTTexInterfaceSource(texture, "color", "", target, source, data);
        return 1;
    }

private:
    // The texture colour c over the constant colour by the (unclamped) alpha a, scaled. Where
    // products of finite values pass the float range the channel saturates at the largest float,
    // not at infinity (or NaN where two infinities cancel).
    Color over(const Color& c, float a) const {
        const Color result = (color * (1.0f - a) + c * a) * multiplier;
        if (std::isfinite(result.r) && std::isfinite(result.g) && std::isfinite(result.b)) return result;
        return Color(saturatedOver(color.r, c.r, a), saturatedOver(color.g, c.g, a), saturatedOver(color.b, c.b, a));
    }
    float saturatedOver(float base, float c, float a) const {
        const double x = (double(base) * (1.0 - double(a)) + double(c) * double(a)) * double(multiplier);
        const double largest = std::numeric_limits<float>::max();
        return float(x > largest ? largest : (x < -largest ? -largest : x));
    }

    Color color;
    TextureInterface* texture = nullptr;
    float multiplier = 1.0f;
};

}  // namespace

TexCombineColorLightMtlDesc::TexCombineColorLightMtlDesc()
    : MaxPluginDesc(2009052002, "TexCombineColorLightMtl", MaxInterfaceSet::ColorTexture) {
    params.addParamColor("color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "The color value");
    params.addParamTexture("texture", AColor(1.0f, 1.0f, 1.0f, 1.0f), PARAM_SINGLE, "The texture");
    params.addParamFloat("result_multiplier", 1.0f, PARAM_SINGLE, "A multiplier for the final result");
    publish(params);
}

Plugin* TexCombineColorLightMtlDesc::newPlugin(PluginBase*) { return new TexCombineColorLightMtl(this); }
