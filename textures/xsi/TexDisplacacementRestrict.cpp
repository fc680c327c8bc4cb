// TexDisplacacementRestrict: its float input clipped from above by "max_displacement" unless
// that is -1.
#include "framework/texture/QuilTexture.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiDisplacementClip.h"

using namespace QUtils;

// Passes a float texture through an upper limit, applying the same clippedDisplacement to the
// value and to both ends of its bounds so that the two stay consistent.
class TexDisplacacementRestrict : public QuilTextureFloat {
public:
    explicit TexDisplacacementRestrict(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("input_tex", &input);
        params->setParamCache("max_displacement", &maxDisplacement);
    }

    float getTexFloat(QuilContext& rc) override {
        // An unconnected input counts as 0 and still goes through the limit.
        return clippedDisplacement(floatOr(input, rc, 0.0f), maxDisplacement);
    }

    void getTexFloatBounds(float& min, float& max) override {
        min = 0.0f;
        max = 2.0f;
        // The range 0 to 2 stands only when no input is connected; otherwise the input overwrites
        // it.
        if (input) input->getTexFloatBounds(min, max);
        // The lower end needs clipping too: an input range of 1 to 3 with a limit of 0.5 becomes
        // 0.5 to 0.5, where an unclipped minimum would exceed the maximum.
        min = clippedDisplacement(min, maxDisplacement);
        max = clippedDisplacement(max, maxDisplacement);
    }

private:
    TextureFloatInterface* input = nullptr;
    // The same default as in the descriptor, meaning no limit.
    float maxDisplacement = -1.0f;
};

TexDisplacacementRestrictDesc::TexDisplacacementRestrictDesc()
    : XsiPluginDesc(2008052854, "TexDisplacacementRestrict", TextureInterfaceIDs::TextureFloat) {
    params.addParamTextureFloat("input_tex", -1, "Input Float Texture");
    params.addParamFloat("max_displacement", -1.0f, -1,
                         "Specifies the maximum displacement value.  If an input value is higher than the Max "
                         "Displacement value, it will be clipped");
    publish(params);
}

Plugin* TexDisplacacementRestrictDesc::newPlugin(PluginBase*) { return new TexDisplacacementRestrict(this); }
