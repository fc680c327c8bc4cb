// "TexSpeckle": six octaves of clamped noise that sit near their upper limit, so color2
// dominates and color1 shows in small speckles.
#include "maxcompat/textures/TexSpeckle.h"

#include "maxcompat/textures/ProceduralMap.h"

using namespace QUtils;

namespace {

class TexSpeckle : public ProceduralMap {
public:
    explicit TexSpeckle(QuilPluginDesc* desc) : ProceduralMap(desc) {}

    void frameBegin(QuilRenderer* renderer) override {
        ProceduralMap::frameBegin(renderer);
        if (size == 0.0f) size = 1.0f;
        block.frequency1 = 1.0f;
    }

    // The colour sees the sum clamped at 1; the gradient the unclamped sum (up to 1.96875).
    float getBlendValue(const Vector& p, const Vector&, int unclamped) override {
        Vector q = p * 10.0f / size;
        float sum = 0.0f, a = 1.0f;
        for (int octave = 0; octave < 6; ++octave) {
            float c = 1.65f * noise(q);
            c = c > 1.0f ? 1.0f : (c >= -1.0f ? c : -1.0f);
            sum += (0.5f * c + 0.5f) / a;
            q = q * 2.0f;
            a *= 2.0f;
        }
        return unclamped ? sum : (sum < 1.0f ? sum : 1.0f);
    }

    Vector getBlendGradient(const Vector& point, const Vector& step) override {
        return Blending_Texture::getBlendGradient(point, step) * size * 0.1f;
    }
};

}  // namespace

TexSpeckleDesc::TexSpeckleDesc() : MaxPluginDesc(2007110103, "TexSpeckle", MaxInterfaceSet::ColorTexture), params(2) {
    params.addParamFloat("size", 1.0f, PARAM_SINGLE, "Size");
    publish(params);
}

Plugin* TexSpeckleDesc::newPlugin(PluginBase*) { return new TexSpeckle(this); }
