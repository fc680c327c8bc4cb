// TexInterpLinear: remaps its input linearly from one range to another, without clamping.
#include <algorithm>
#include <cmath>

#include "framework/texture/QuilTexture.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

namespace {

// Evaluates five float inputs and maps the first from the range given by the next two to the range
// given by the last two. One index runs through the names, fallback values, help texts and bound
// members, so all four must keep the same order.
const char* const inputNames[] = {"input", "oldrange_min", "oldrange_max", "newrange_min", "newrange_max"};
const float unconnected[] = {0.5f, 0.0f, 1.0f, 0.2f, 0.8f};  // the value of each input when not set
const int inputCount = 5;

}  // namespace

class TexInterpLinear : public QuilTextureFloat {
public:
    explicit TexInterpLinear(QuilPluginDesc* desc) : QuilTextureFloat(desc) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        for (int i = 0; i < inputCount; ++i) params->setParamCache(inputNames[i], &inputs[i]);
    }

    float getTexFloat(QuilContext& rc) override {
        float v[inputCount];
        // Each input is looked up at every evaluation, so the range ends may be textures that vary
        // over the surface.
        for (int i = 0; i < inputCount; ++i) v[i] = floatOr(inputs[i], rc, unconnected[i]);
        const float a = v[0], b = v[1], c = v[2], d = v[3], e = v[4];
        // An old range of almost no width would make the division below blow up, so the result is
        // 0, not the start of the new range.
        if (std::fabs(c - b) < 1e-5f) return 0.0f;
        // With the fallback values this gives 0.2 + 0.6 * 0.5 / 1 = 0.5. An input of 1.5 gives
        // 1.1, beyond the new range. Either range may run backwards.
        return d + (e - d) * (a - b) / (c - b);
    }

    void getTexFloatBounds(float& min, float& max) override {
        min = 0.0f;
        max = 1.0f;
        if (inputs[0]) inputs[0]->getTexFloatBounds(min, max);
        for (int i = 1; i < inputCount; ++i) {
            if (!inputs[i]) continue;
            float lo, hi;
            inputs[i]->getTexFloatBounds(lo, hi);
            min = std::min(min, lo);
            max = std::max(max, hi);
        }
    }

private:
    TextureFloatInterface* inputs[inputCount] = {};
};

TexInterpLinearDesc::TexInterpLinearDesc()
    : XsiPluginDesc(2008033150, "TexInterpLinear", TextureInterfaceIDs::TextureFloat) {
    const char* const help[] = {"scalar value to be remapped", "start of the current range of values",
                                "end of the current range of values", "start of the new range of values",
                                "end of the new range of values"};
    for (int i = 0; i < inputCount; ++i) params.addParamTextureFloat(inputNames[i], -1, help[i]);
    publish(params);
}

Plugin* TexInterpLinearDesc::newPlugin(PluginBase*) { return new TexInterpLinear(this); }
