// "TexSmoke": a turbulence sum shaped by an exponent, every octave drifting along its own random
// direction as "phase" changes.
#include "maxcompat/textures/TexSmoke.h"

#include <cmath>

#include "maxcompat/textures/NoiseRandom.h"
#include "maxcompat/textures/ProceduralMap.h"

using namespace QUtils;

namespace {

// Prepares the drift vectors once per frame, then reads them for every point while summing the
// octaves, so frameBegin has to run before any blend value is asked for. The blend value divides
// the point by the size itself, and the gradient is handed that same size.
class TexSmoke : public ProceduralMap {
public:
    static constexpr int driftCount = 20;

    explicit TexSmoke(QuilPluginDesc* desc) : ProceduralMap(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("iterations", &iterations);
        list->setParamCache("phase", &phase);
        list->setParamCache("exponent", &exponent);
    }

    // At most 19 octaves, one fewer than the drift vectors; the vectors are the same every frame.
    void frameBegin(QuilRenderer* renderer) override {
        ProceduralMap::frameBegin(renderer);
        // The blend value divides by size, so zero must be replaced before shading.
        if (size == 0.0f) size = 1.0f;
        // Stays at 1 because the point is already divided by size; putting the size here too would
        // apply it twice.
        block.frequency1 = 1.0f;
        if (iterations >= driftCount) iterations = driftCount - 1;
        NoiseRandom random;
        for (int i = 0; i < iterations; ++i) {
            // Separate declarators fix the order of the draws, which constructor arguments would
            // not. Each draw r becomes 2r - 1, so 0.25 gives -0.5.
            const float r1 = random.draw(), r2 = random.draw(), r3 = random.draw();
            drift[i] = Vector(r1 - 1.0f + r1, r2 - 1.0f + r2, r3 - 1.0f + r3);
        }
    }

    float getBlendValue(const Vector& p, const Vector&, int) override {
        Vector q = p / size;
        float sum = 0.0f, a = 1.0f, g = 1.0f;
        for (int i = 0; i < iterations; ++i) {
            // The drift factor g grows by 2.4 per octave while the point only doubles, so finer
            // detail moves faster; phase 0 stops all drift.
            sum += std::fabs(noise(q + drift[i] * (g * phase))) / a;
            q = q * 2.0f;
            g *= 2.4f;
            a *= 2.0f;
        }
        // The sum is never negative, so the power is defined for fractional exponents; 0.25 with
        // exponent 1.5 gives 0.125.
        return sum > 1.0f ? 1.0f : std::pow(sum, exponent);
    }

    Vector getBlendGradient(const Vector& point, const Vector& step) override {
        return scaledGradient(point, step, size);
    }

private:
    float phase = 0.0f;
    float exponent = 1.5f;
    int iterations = 5;
    Vector drift[driftCount];
};

}  // namespace

TexSmokeDesc::TexSmokeDesc() : MaxPluginDesc(2007110102, "TexSmoke", MaxInterfaceSet::ColorTexture), params(2) {
    params.addParamFloat("size", 1.0f, PARAM_SINGLE, "Size");
    params.addParamInt("iterations", 5, PARAM_SINGLE, "Iterations");
    params.addParamFloat("phase", 0.0f, PARAM_SINGLE, "Phase");
    params.addParamFloat("exponent", 1.5f, PARAM_SINGLE, "Exponent");
    publish(params);
}

Plugin* TexSmokeDesc::newPlugin(PluginBase*) { return new TexSmoke(this); }
