// "TexCombineFloat": a constant float blended with the intensity of a colour texture (clamped
// to 0 from below, optionally to 1 from above); with its OpenCL and material-description text.
#include "maxcompat/textures/TexCombineFloat.h"

#include "maxcompat/library/MaxRTTexture.h"
#include "maxcompat/library/OclLiteral.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// The two interfaces are separate bases beside QuilPlugin, so a caller reaches them through
// getInterface.
class TexCombineFloat : public QuilPlugin, public TextureFloatInterface, public RTTexInterface {
public:
    explicit TexCombineFloat(QuilPluginDesc* desc) : QuilPlugin(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("value", &value);
        list->setParamCache("texture", &texture);
        list->setParamCache("texture_multiplier", &multiplier);
        list->setParamCache("texture_clamp", &clampToOne);
    }

    // Each base can sit at a different address within the object, so the cast has to name the
    // interface asked for; callers cast the result back to that same type, as getSource does with
    // its texture. Other IDs are left to the base class.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
        if (id == TextureInterfaceIDs::TextureFloat) return static_cast<TextureFloatInterface*>(this);
        return QuilPlugin::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    float getTexFloat(QuilContext& rc) override {
        if (!texture || multiplier == 0.0f) return value;
        // The limit applies before the blend, so the result itself may still pass 1. With value
        // 0.5, multiplier 0.25 and intensity 2 the result is 0.375 + 0.5 = 0.875, or 0.375 + 0.25
        // = 0.625 with the clamp.
        const float i = limit(intensity(texture->getTexColor(rc)));
        return (1.0f - multiplier) * value + i * multiplier;
    }

    void getTexFloatBounds(float& min, float& max) override {
        if (!texture) {
            min = max = value;
            return;
        }
        AColor lo, hi;
        texture->getTexColorBounds(lo, hi);
        // limit() never reverses the order of two values, so the limited bounds still enclose the
        // limited intensity.
        const float x = limit(minRGB(lo)), y = limit(maxRGB(hi));
        const float bx = x * multiplier + (1.0f - multiplier) * value;
        const float by = y * multiplier + (1.0f - multiplier) * value;
        // A negative multiplier swaps the ends. With x = 0, y = 1, value 1 and multiplier -0.5, bx
        // is 1.5 and by is 1.
        min = min2(bx, by);
        max = max2(bx, by);
    }

    Vector getTexBumpVector(QuilContext& rc) override {
        if (!texture || multiplier == 0.0f) return Vector();
        // The constant value has no slope, so the texture's bump counts with its share of the
        // blend.
        return texture->getTexBumpVector(rc) * multiplier;
    }

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        // Tested before resultVar because the description is plain text that assigns to no
        // variable.
        if (isMaterialDescriptor(target)) {
            source.printf("float %f\n", double(value));
            source.printf("bitmap_mult %f\n", double(multiplier));
            getRTTexInterfaceSource(texture, "color", "", target, source, data);
            return 1;
        }
        if (!resultVar) return 0;
        if (!texture || multiplier == 0.0f) {
            source.printf("%s=%s;\n", resultVar, oclShortest(value).c_str());
            return 1;
        }
        // Looked up before anything is appended, so that a texture without OpenCL text leaves no
        // half-written block behind.
        auto* gpu = static_cast<RTTexInterface*>(PluginBase::getInterface(texture->getPlugin(), TextureInterfaceIDs::RTTex));
        if (!gpu) return 0;
        // The braces keep the fixed names temp and intens local, so the block can occur repeatedly
        // in one shader. The result variable must be declared by the caller outside it.
        source.append("{\n");
        source.append("  float4 temp;\n");
        gpu->getSource("color", "temp", target, source, data);
        source.append("  float intens=(temp.x+temp.y+temp.z)/3.0f;\n");
        source.append("  if (intens<0.0f) intens=0.0f;\n");
        // The flag decides which text is written, and value and multiplier go in as literals, so a
        // change to any of them needs new source.
        if (clampToOne) source.append("  if (intens>1.0f) intens=1.0f;\n");
        const std::string m = oclFixed(multiplier);
        source.printf("  %s=%s*(1.0f-%s)+intens*%s;\n", resultVar, oclFixed(value).c_str(), m.c_str(), m.c_str());
        source.append("}\n");
        return 1;
    }

private:
    // The intensity as it enters the blend: never below 0, and at most 1 with "texture_clamp".
    float limit(float i) const {
        // An intensity of -0.2 becomes 0 in either mode; 1.5 stays 1.5 unless the clamp is on.
        i = max2(0.0f, i);
        return clampToOne ? min2(i, 1.0f) : i;
    }

    float value = 0.0f;
    TextureInterface* texture = nullptr;
    float multiplier = 1.0f;
    int clampToOne = 0;
};

}  // namespace

TexCombineFloatDesc::TexCombineFloatDesc()
    : MaxPluginDesc(2008113001, "TexCombineFloat", MaxInterfaceSet::FloatTexture) {
    params.addParamFloat("value", 0.0f, PARAM_SINGLE, "The scalar value");
    params.addParamTexture("texture", AColor(0.0f, 0.0f, 0.0f, 1.0f), PARAM_SINGLE, "The texture");
    params.addParamFloat("texture_multiplier", 1.0f, PARAM_SINGLE,
                         "The texture multiplier (blends between the value and the texture)");
    params.addParamBool("texture_clamp", false, PARAM_SINGLE,
                        "true if the texture should be clamped to 1 from above (it is always clamped to 0 from below)");
    publish(params);
}

Plugin* TexCombineFloatDesc::newPlugin(PluginBase*) { return new TexCombineFloat(this); }
