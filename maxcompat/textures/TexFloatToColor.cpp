// "TexFloatToColor": a float texture as an opaque grey colour texture. On the GPU it only
// describes its input for the material description.
#include "maxcompat/textures/TexFloatToColor.h"

#include "maxcompat/library/MaxRTTexture.h"
#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

class TexFloatToColor : public MaxRTTexture {
public:
    explicit TexFloatToColor(QuilPluginDesc* desc) : MaxRTTexture(desc) {
        getParameterList()->setParamCache("input", &input);
    }

    // Without an input the value is 0, which gives opaque black rather than a transparent colour.
    AColor getTexColor(QuilContext& rc) override {
        const float f = input ? input->getTexFloat(rc) : 0.0f;
        return AColor(f, f, f, 1.0f);
    }

    // Alpha is 1 at both ends because getTexColor writes a constant alpha. Without an input both
    // bounds collapse to the opaque black that getTexColor returns.
    void getTexColorBounds(AColor& min, AColor& max) override {
        float lo = 0.0f, hi = 0.0f;
        if (input) input->getTexFloatBounds(lo, hi);
        min = AColor(lo, lo, lo, 1.0f);
        max = AColor(hi, hi, hi, 1.0f);
    }

    // The bump comes straight from the float input, since copying one value into three channels
    // leaves its slope unchanged.
    Vector getTexBumpVector(QuilContext& rc) override { return input ? input->getTexBumpVector(rc) : Vector(); }

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        // Targets other than the material descriptor get 0 and leave the source untouched. For the
        // descriptor, the input is described as a "float" and 1 is returned.
        if (!isMaterialDescriptor(target)) return 0;
        getRTTexInterfaceSource(input, "float", "", target, source, data);
        return 1;
    }

private:
    TextureFloatInterface* input = nullptr;
};

}  // namespace

TexFloatToColorDesc::TexFloatToColorDesc()
    : MaxPluginDesc(2009041701, "TexFloatToColor", MaxInterfaceSet::ColorTexture) {
    params.addParamTextureFloat("input", 0.0f, PARAM_SINGLE, "The float value");
    publish(params);
}

Plugin* TexFloatToColorDesc::newPlugin(PluginBase*) { return new TexFloatToColor(this); }
