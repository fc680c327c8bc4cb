// "TexMix": two colour textures mixed by a constant amount or by the intensity of a mix
// texture, optionally through a smooth transition zone.
#include "maxcompat/textures/TexMixMax.h"

#include "maxcompat/textures/TextureInputs.h"

using namespace QUtils;
using namespace maxtex;

namespace {

class TexMixMax : public Blending_Texture_3d {
public:
    explicit TexMixMax(QuilPluginDesc* desc) : Blending_Texture_3d(desc, 2) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("mix_map", &mixMap);
        list->setParamCache("mix_amount", &mixAmount);
        list->setParamCache("transition_upper", &upper);
        list->setParamCache("transition_lower", &lower);
        list->setParamCache("use_curve", &useCurve);
    }

    float getBlendValue(QuilContext& rc, bool& clamp) override {
        if (!mixMap) return mixAmount;
        const float v = intensity(mixMap->getTexColor(rc));
        if (!useCurve) return v;
        // Tested in this order, an upper limit at or below the lower one is a step at the lower.
        if (v < lower) return 0.0f;
        if (v >= upper) return 1.0f;
        const float x = (v - lower) / (upper - lower);
        return x * x * (3.0f - 2.0f * x);
    }

    Vector getBlendGradient(QuilContext& rc) override { return Vector(); }

private:
    TextureInterface* mixMap = nullptr;
    float mixAmount = 0.0f;
    float upper = 0.7f;
    float lower = 0.3f;
    int useCurve = 0;
};

}  // namespace

TexMixMaxDesc::TexMixMaxDesc() : MaxPluginDesc(2008210701, "TexMix", MaxInterfaceSet::ColorTexture) {
    params.addParamTexture("mix_map", AColor(0.5f, 0.5f, 0.5f, 1.0f), PARAM_SINGLE, "Mix amount texture");
    params.addParamFloat("mix_amount", 0.0f, PARAM_SINGLE, "Mix amount");
    params.addParamFloat("transition_upper", 0.7f, PARAM_SINGLE, "Transition zone - upper");
    params.addParamFloat("transition_lower", 0.3f, PARAM_SINGLE, "Transition zone - lower");
    params.addParamInt("use_curve", 0, PARAM_SINGLE, "If true the blend curve is used");
    publish(params);
}

Plugin* TexMixMaxDesc::newPlugin(PluginBase*) { return new TexMixMax(this); }
