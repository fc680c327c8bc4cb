// "TexStucco": single-octave noise cut at a threshold, rising through a smooth quadratic ramp of
// width "thickness", widened by the filter footprint.
#include "maxcompat/textures/TexStucco.h"

#include <cmath>

#include "maxcompat/textures/ProceduralMap.h"

using namespace QUtils;

namespace {

// Turns one noise value per point into a blend weight between 0 and 1. The frame setup puts the
// size into the noise frequency, so the point is passed to the noise unscaled and only the
// footprint is divided by size.
class TexStucco : public ProceduralMap {
public:
    explicit TexStucco(QuilPluginDesc* desc) : ProceduralMap(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("thickness", &thickness);
        list->setParamCache("threshold", &threshold);
    }

    void frameBegin(QuilRenderer* renderer) override {
        ProceduralMap::frameBegin(renderer);
        if (size == 0.0f) size = 0.0001f;
        block.frequency1 = 1.0f / size;
    }

    // A zero-width ramp (thickness 0, no footprint) at exactly the threshold gives 0.
    float getBlendValue(const Vector& p, const Vector& f, int) override {
        // The largest footprint axis, brought to the same units as the scaled noise point.
        const float w = std::fmax(std::fabs(f.x), std::fmax(std::fabs(f.y), std::fabs(f.z))) / size;
        const float v = 0.4f * noise(p) + 0.5f;
        if (threshold > v) return 0.0f;
        // With the defaults, no footprint and v = 0.7, t is 0.5 / 4 = 0.125, which gives about
        // 0.049.
        const float width = 0.5f * w + thickness;
        // Prevents 0/0. Above the threshold a zero width gives infinity instead, which the next
        // test turns into 1.
        if (width == 0.0f && v == threshold) return 0.0f;
        const float t = (v - threshold) / width;
        if (t >= 1.0f) return 1.0f;
        // The three pieces join without a jump or kink: the values meet at 0.125 for t = 0.2 and
        // 0.875 for t = 0.8, both with slope 1.25.
        if (t < 0.2f) return 3.125f * t * t;
        if (t < 0.8f) return (t - 0.2f + t) * 0.625f;
        return 1.0f - 3.125f * (1.0f - t) * (1.0f - t);
    }

    Vector getBlendGradient(const Vector& point, const Vector& step) override {
        return scaledGradient(point, step, size);
    }

private:
    float threshold = 0.2f;
    float thickness = 4.0f;
};

}  // namespace

TexStuccoDesc::TexStuccoDesc() : MaxPluginDesc(2007110101, "TexStucco", MaxInterfaceSet::ColorTexture), params(2) {
    params.addParamFloat("size", 1.0f, PARAM_SINGLE, "Size");
    params.addParamFloat("thickness", 4.0f, PARAM_SINGLE, "Thickness");
    params.addParamFloat("threshold", 0.2f, PARAM_SINGLE, "Threshold");
    publish(params);
}

Plugin* TexStuccoDesc::newPlugin(PluginBase*) { return new TexStucco(this); }
