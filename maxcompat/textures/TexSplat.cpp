// "TexSplat": octaves of noise turned into soft steps at a threshold, multiplied and inverted:
// color2 splats wherever any octave falls below the threshold.
#include "maxcompat/textures/TexSplat.h"

#include <cmath>

#include "maxcompat/textures/ProceduralMap.h"

using namespace QUtils;

namespace {

class TexSplat : public ProceduralMap {
public:
    explicit TexSplat(QuilPluginDesc* desc) : ProceduralMap(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("iterations", &iterations);
        list->setParamCache("threshold", &threshold);
        list->setParamCache("smoothing", &smoothing);
    }

    // A zero size would make the frequency infinite: it is treated as 1 for the frame.
    void frameBegin(QuilRenderer* renderer) override {
        ProceduralMap::frameBegin(renderer);
        if (size == 0.0f) size = 1.0f;
        block.frequency1 = 1.0f / size;
        octaves = int(limitOctaves(renderer, "TexSplat", iterations));
    }

    float getBlendValue(const Vector& p, const Vector&, int) override {
        if (octaves < 1) return 0.0f;
        const float lo = threshold - smoothing, hi = threshold + smoothing;
        float prod = 1.0f;
        Vector q = p;
        for (int i = 0; i < octaves; ++i) {
            float c = 1.65f * noise(q);
            c = c > 1.0f ? 1.0f : (c >= -1.0f ? c : -1.0f);
            const float v = std::fmin(1.0f, 0.5f * c + 0.5f);
            prod *= step(v, lo, hi);
            q = q * 2.0f;
        }
        return 1.0f - prod;
    }

private:
    // With zero smoothing a value exactly at the threshold steps to 1.
    static float step(float v, float lo, float hi) {
        if (lo > v) return 0.0f;
        if (v > hi || hi == lo) return 1.0f;
        const float t = (v - lo) / (hi - lo);
        return t * t * (3.0f - 2.0f * t);
    }

    float threshold = 0.2f;
    float smoothing = 0.02f;
    int iterations = 4;
    int octaves = 4;  // iterations limited for the frame
};

}  // namespace

TexSplatDesc::TexSplatDesc() : MaxPluginDesc(2007103001, "TexSplat", MaxInterfaceSet::ColorTexture), params(6) {
    params.addParamFloat("size", 1.0f, PARAM_SINGLE, "Size");
    params.addParamInt("iterations", 4, PARAM_SINGLE, "Number of iterations for the fractal generator");
    params.addParamFloat("threshold", 0.2f, PARAM_SINGLE, "Threshold");
    params.addParamFloat("smoothing", 0.02f, PARAM_SINGLE, "Transition smoothing");
    publish(params);
}

Plugin* TexSplatDesc::newPlugin(PluginBase*) { return new TexSplat(this); }
