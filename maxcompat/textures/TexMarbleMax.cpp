// "TexMarbleMax": bands across uvw x wobbled by noise, repeating field, transition, vein and
// transition back every 17 units.
#include "maxcompat/textures/TexMarbleMax.h"

#include <cmath>

#include "maxcompat/textures/ProceduralMap.h"

using namespace QUtils;

namespace {

class TexMarbleMax : public ProceduralMap {
public:
    explicit TexMarbleMax(QuilPluginDesc* desc) : ProceduralMap(desc) {
        getParameterList()->setParamCache("vein_width", &veinWidth);
    }

    // The zero guard is repeated after the core has cached the frame's values, so no evaluation
    // divides by a zero size whatever the core's frame begin writes.
    void frameBegin(QuilRenderer* renderer) override {
        if (size == 0.0f) size = 1.0f;
        ProceduralMap::frameBegin(renderer);
        if (size == 0.0f) size = 1.0f;
        block.frequency1 = 1.0f;
    }

    float getBlendValue(const Vector& p, const Vector&, int) override {
        const float s = 500.0f / size;
        const Vector a = p * s;
        const float n0 = noise(Vector(a.x / 100.0f, a.y / 200.0f, a.z / 200.0f));
        const float x = (10000.0f + a.x) * veinWidth + 7.0f * n0;
        const int i = truncated(x);
        const int m = i % 17;
        if (m < 4) return 0.7f + 0.2f * noise(Vector(a.x / 70.0f, a.y / 50.0f, a.z / 50.0f));
        const float veinNoise = noise(Vector(a.x / 100.0f, a.y / 100.0f, a.x / 100.0f));
        if (m >= 9 && m < 12) return 0.2f * (veinNoise + 1.0f);
        const float t = x - float(17 * (i / 17));
        const float d = std::fabs(t - 10.5f) * 0.1538462f;
        return 0.4f + 0.3f * d + 0.2f * veinNoise;
    }

    Vector getBlendGradient(const Vector& point, const Vector& step) override {
        const Vector g = Blending_Texture::getBlendGradient(point, step);
        return g * 100.0f * size / 500.0f;
    }

private:
    // x truncated toward zero; values beyond the int range (or not a number) count as the field.
    static int truncated(float x) {
        if (!(std::fabs(x) < 2147483520.0f)) return 0;
        return int(x);
    }

    float veinWidth = 0.02f;
};

}  // namespace

TexMarbleMaxDesc::TexMarbleMaxDesc()
    : MaxPluginDesc(2008190601, "TexMarbleMax", MaxInterfaceSet::ColorTexture), params(2) {
    params.addParamFloat("size", 70.0f, PARAM_SINGLE, "Size");
    params.addParamFloat("vein_width", 0.02f, PARAM_SINGLE, "Vein width");
    publish(params);
}

Plugin* TexMarbleMaxDesc::newPlugin(PluginBase*) { return new TexMarbleMax(this); }
