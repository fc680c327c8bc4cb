// "TexCombineColor": a constant colour blended with a texture by a texture multiplier, with an
// optional inversion; with its OpenCL and material-description text.
#include "maxcompat/textures/TexCombineColor.h"

#include "maxcompat/gpu/GpuSource.h"
#include "maxcompat/library/MaxRTTexture.h"
#include "maxcompat/library/OclLiteral.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Colour and bounds both go through blend(), so a change to the formula there reaches the two
// together. The OpenCL text in getSource spells the mix out separately and has to be edited by
// hand.
class TexCombineColor : public MaxRTTexture {
public:
    explicit TexCombineColor(QuilPluginDesc* desc) : MaxRTTexture(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("color", &color);
        list->setParamCache("texture", &texture);
        list->setParamCache("texture_multiplier", &multiplier);
        list->setParamCache("result_invert", &invert);
    }

    AColor getTexColor(QuilContext& rc) override {
        // With a multiplier of exactly 0 the texture is not evaluated. The constant colour is
        // returned without passing through blend(), hence without the inversion; getSource takes
        // the same shortcut.
        if (!texture || multiplier == 0.0f) return AColor(color, 1.0f);
        const AColor t = texture->getTexColor(rc);
        return AColor(blend(t.color, t.alpha), 1.0f);
    }

    void getTexColorBounds(AColor& min, AColor& max) override {
        if (!texture) {
            min = max = AColor(color, 1.0f);
            return;
        }
        AColor lo, hi;
        texture->getTexColorBounds(lo, hi);
        // A channel of blend() is monotone in the texture channel and in alpha, each taken
        // separately, so its extremes lie where both are at one of their bounds.
        blendCornerRange([this](const Color& c, float a) { return blend(c, a); }, lo, hi, min, max);
    }

    Vector getTexBumpVector(QuilContext& rc) override {
        if (!texture || multiplier == 0.0f) return Vector();
        // Only the term c * multiplier is differentiated; a change of alpha across the surface is
        // not counted. The inversion 1 - x turns the slope round, hence the sign.
        const Vector b = texture->getTexBumpVector(rc) * multiplier;
        return invert ? -b : b;
    }

    // Returns 1 once text was written. It returns 0, with the source untouched, if there is no
    // result variable or the texture offers no RTTex interface.
    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        if (isMaterialDescriptor(target)) {
            source.printf("color %f %f %f\n", double(color.r), double(color.g), double(color.b));
            source.printf("bitmap_mult %f\n", double(multiplier));
            getRTTexInterfaceSource(texture, "color", "", target, source, data);
            return 1;
        }
        if (!resultVar) return 0;
        if (!texture || multiplier == 0.0f) {
            source.printf("%s = (float4)(%s, %s, %s, 1.0f);\n", resultVar, oclFixedNoSuffix(color.r).c_str(),
                          oclFixedNoSuffix(color.g).c_str(), oclFixedNoSuffix(color.b).c_str());
            return 1;
        }
        auto* gpu = static_cast<RTTexInterface*>(PluginBase::getInterface(texture->getPlugin(), TextureInterfaceIDs::RTTex));
        if (!gpu) return 0;
        ShaderSource name;
        // The instance number keeps the variables of several such textures in one shader apart.
        // The variable is declared before the braces because it is still read after them, while
        // names declared by the texture's own text stay inside.
        name.printf("tempColor%u", maxgpu::instanceNumber(getInstanceID()));
        const char* temp = name.text().c_str();
        source.printf("float4 %s;\n", temp);
        source.append("{\n");
        source.indent(1);
        gpu->getSource("color", temp, target, source, data);
        source.deindent(1);
        source.append("}\n");
        const std::string m = oclFixed(multiplier);
        // The right side needs the texture's colour and its alpha (.w) as they were, so the whole
        // vector is replaced in one statement.
        source.printf("%s=(float4)(%s, %s, %s, 1.0f)*(1.0f-%s*%s.w)+%s*%s;\n", temp, oclFixed(color.r).c_str(),
                      oclFixed(color.g).c_str(), oclFixed(color.b).c_str(), m.c_str(), temp, temp, m.c_str());
        if (invert) source.printf("%s=(float4)(1.0f, 1.0f, 1.0f, 1.0f)-%s;\n", temp, temp);
        source.printf("%s=%s;\n", resultVar, temp);
        return 1;
    }

private:
    // The CPU blend of a texture colour c with alpha a, inverted when asked.
    Color blend(const Color& c, float a) const {
        // Alpha weakens only the constant colour; c is not multiplied by it, as for a
        // premultiplied texture. With colour 0.2, c 0.6, alpha 0.5 and multiplier 1 the weight is
        // 0.5 and the result 0.2 * 0.5 + 0.6 = 0.7, or 0.3 inverted.
        const float weight = clamp01(a) * multiplier;
        Color out = color * (1.0f - weight) + c * multiplier;
        // Channels above 1 would turn negative and are held at 0: 1.4 gives 0, not -0.4.
        if (invert)
            for (int i = 0; i < 3; ++i) out[i] = max2(0.0f, 1.0f - out[i]);
        return out;
    }

    Color color;
    TextureInterface* texture = nullptr;
    float multiplier = 1.0f;
    int invert = 0;
};

}  // namespace

// The names must match those the constructor of TexCombineColor binds to its fields.
TexCombineColorDesc::TexCombineColorDesc()
    : MaxPluginDesc(2009031702, "TexCombineColor", MaxInterfaceSet::ColorTexture) {
    params.addParamColor("color", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "The color value");
    params.addParamTexture("texture", AColor(1.0f, 1.0f, 1.0f, 1.0f), PARAM_SINGLE, "The texture");
    params.addParamFloat("texture_multiplier", 1.0f, PARAM_SINGLE,
                         "The texture multiplier (blends between the value and the texture)");
    params.addParamBool("result_invert", false, PARAM_SINGLE, "true to invert the result");
    publish(params);
}

Plugin* TexCombineColorDesc::newPlugin(PluginBase*) { return new TexCombineColor(this); }
