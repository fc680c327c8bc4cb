// "TexNoiseMax": regular, fractal or turbulence noise with an animatable phase, a fractional
// octave count and a low/high threshold pair; a filter footprint lowers the octaves, softens the
// thresholds and fades towards the frame's average value.
#include "maxcompat/textures/TexNoise.h"

#include <cmath>
#include <mutex>

#include "framework/texture/PerlinNoise.h"
#include "maxcompat/gpu/GpuSource.h"
#include "maxcompat/gpu/NoiseSource.h"
#include "maxcompat/textures/NoiseRandom.h"
#include "maxcompat/textures/ProceduralMap.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

namespace {

// Evaluates a noise pattern as a blend value from 0 to 1, and hands the same settings to a shader
// source generator. Frame begin corrects the cached parameters, then runs getBlendValue over 10000
// random points to find the average that strongly filtered lookups fade to. A lookup divides the
// point by size, picks an octave count from the footprint, sums the noise and passes it through
// thresholds and a clamp. Frame begin must finish before lookups or getSource, since both depend
// on the corrected values and the average.
constexpr int averageSamples = 10000;

Vector randomPoint(NoiseRandom& random) {
    // Separate declarators fix the draw order as x, y, z; draws written as constructor arguments
    // could be evaluated in another order and change the points.
    const float x = random.draw() * 327.67f, y = random.draw() * 327.67f, z = random.draw() * 327.67f;
    return Vector(x, y, z);
}

// Phase noise: two noise slices selected by the phase's integer part, blended by its fraction.
float phaseNoise(const PerlinNoise* shared, const NoiseParams& block, const Vector& q, float phase) {
    if (!shared) return 0.0f;
    // floor keeps the fraction in [0, 1) for negative phases too: -0.25 gives k = -1 and fr =
    // 0.75. A phase of 2.25 blends slice offsets (18, 34, 102) and (153, 69, 21) with weights 0.75
    // and 0.25.
    const float k = std::floor(phase), fr = phase - k;
    const Vector p0 = q + Vector(9.0f, 17.0f, 51.0f) * k;
    const Vector p1 = q + Vector(51.0f, 23.0f, 7.0f) * (k + 1.0f);
    const float n0 = float(shared->noise(block, p0.x, p0.y, p0.z));
    const float n1 = float(shared->noise(block, p1.x, p1.y, p1.z));
    return n0 * (1.0f - fr) + n1 * fr;
}

// The mean of |phase noise| over fixed random points and phases, the same for every object:
// computed once per process, from the generator state that follows a frame average's draws.
float meanAbsPhaseNoise() {
    static std::once_flag once;
    static float mean = 0.0f;
    // call_once makes concurrent first callers wait until mean is written, so none of them reads
    // the initial 0.
    std::call_once(once, [] {
        static const PerlinNoise tables;
        const NoiseParams block;
        NoiseRandom random;
        // Each randomPoint takes three draws, so 30000 are skipped to pass the points used by
        // frameBegin.
        for (int i = 0; i < 3 * averageSamples; ++i) random.draw();
        float acc = 0.0f;
        for (int i = 0; i < averageSamples; ++i) {
            const Vector r = randomPoint(random);
            const float w = random.draw() * 327.67f;
            acc += std::fabs(phaseNoise(&tables, block, r, w));
        }
        mean = acc / float(averageSamples);
    });
    return mean;
}

// Does not clamp, so t must already lie in [0, 1]; the branch tests in thresholds ensure that.
float smoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

class TexNoise : public ProceduralMap, public RTTexInterface {
public:
    enum Type { Regular, Fractal, Turbulence };

    explicit TexNoise(QuilPluginDesc* desc) : ProceduralMap(desc) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("phase", &phase);
        list->setParamCache("iterations", &iterations);
        list->setParamCache("low", &low);
        list->setParamCache("high", &high);
        list->setParamCache("type", &type);
    }

    void frameBegin(QuilRenderer* renderer) override {
        ProceduralMap::frameBegin(renderer);
        // Comes after the base call, which may refresh size, and before the sampling below, which
        // divides by it.
        if (size == 0.0f) size = 1.0f;
        block.frequency1 = 1.0f;
        iterations = float(limitOctaves(renderer, "TexNoiseMax", iterations));
        meanAbsolute = meanAbsPhaseNoise();
        NoiseRandom random;
        float sum = 0.0f;
        // Uses the corrected size, iterations and block, so it has to stay last. The zero
        // footprint selects the unfiltered path, which keeps the average from feeding on itself
        // through the fade.
        for (int i = 0; i < averageSamples; ++i) sum += getBlendValue(randomPoint(random), Vector(), 0);
        average = sum / float(averageSamples);
    }

    float getBlendValue(const Vector& point, const Vector& f, int) override;

    Vector getBlendGradient(const Vector& point, const Vector& step) override {
        return scaledGradient(point, step, size);
    }

    PluginInterface* getInterface(InterfaceID id) override {
        // The cast is needed because the second base has its own subobject, whose address differs
        // from that of the ProceduralMap part.
        if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
        return ProceduralMap::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        const NoiseSourceSettings settings{size, phase, iterations, low, high, type, average, block};
        return noiseSource(*this, maxgpu::instanceNumber(getInstanceID()), getUVWGen(), color1, color2, settings,
                           outputName, resultVar, target, source, data);
    }

private:
    float noise4(const Vector& q) { return phaseNoise(getNoise(), block, q, phase); }
    float octaves(const Vector& q, float lev, bool absolute, float& l, float& f, float& ml);
    float thresholds(float res, bool filter, float smWidth) const;

    float phase = 0.0f;
    float low = 0.0f;
    float high = 1.0f;
    float iterations = 3.0f;
    int type = Regular;
    float average = 0.0f;
    float meanAbsolute = 0.0f;
};

// The octave sum from frequency 1 while l >= 1 (at least once), then the fraction l of the next
// octave; ml counts down from the iterations alongside l.
float TexNoise::octaves(const Vector& q, float lev, bool absolute, float& l, float& f, float& ml) {
    float sum = 0.0f;
    f = 1.0f;
    // With lev = 2.5 the loop adds octaves at frequencies 1 and 2 and leaves l = 0.5, f = 4; the
    // last step then adds half of the octave at 4. On return f is still the frequency of that
    // partial octave, which getBlendValue relies on.
    l = lev;
    ml = iterations;
    do {
        const float n = noise4(q * f);
        sum += (absolute ? std::fabs(n) : n) / f;
        l -= 1.0f;
        ml -= 1.0f;
        f *= 2.0f;
    } while (l >= 1.0f);
    if (l > 0.0f) {
        const float n = noise4(q * f);
        sum += l * (absolute ? std::fabs(n) : n) / f;
    }
    return sum;
}

float TexNoise::thresholds(float res, bool filter, float smWidth) const {
    // An empty or reversed range leaves the value unchanged and avoids dividing by zero or a
    // negative range.
    if (!(high > low)) return res;
    const float range = high - low;
    if (!filter) {
        if (low > res) return 0.0f;
        if (res > high) return 1.0f;
        return (res - low) / range;
    }
    // Each threshold becomes a zone of smWidth to either side. Below low the first ramp yields
    // small negative values, which the caller's clamp turns into 0.
    const float a = low - smWidth, b = low + smWidth, c = high - smWidth, d = high + smWidth;
    if (a > res) return 0.0f;
    if (res > d) return 1.0f;
    if (b > res) return (res - low) * smoothStep((res - a) / (b - a)) / range;
    if (c > res) return (res - low) / range;
    const float s = smoothStep((res - c) / (d - c));
    return (res - low) * (1.0f - s) / range + s;
}

float TexNoise::getBlendValue(const Vector& point, const Vector& f, int) {
    const Vector q = point / size;
    const float spread = std::fabs(f.x) + std::fabs(f.y) + std::fabs(f.z);
    const bool filter = spread > 0.0f;
    float levels = iterations, smWidth = 0.0f;
    if (filter) {
        // The footprint's mean extent in noise units. A w of 1/8 allows log2(8) = 3 octaves, 1
        // allows 0 and 8 gives -3; the iterations remain the upper limit.
        const float w = spread / 3.0f / size;
        levels = std::fmin(std::log(1.0f / w) / std::log(2.0f), iterations);
        smWidth = std::fmin(0.4f, 0.2f * w);
    }
    if (levels < -3.0f) return average;
    // At least one full octave is summed; level counts below 1 are handled by the fade at the end.
    const float lev = levels > 1.0f ? levels : 1.0f;

    float res = 0.0f;
    if (type == Regular) {
        res = 0.5f + 0.5f * noise4(q);
    } else if (type == Fractal || type == Turbulence) {
        float l, freq, ml;
        const float sum = octaves(q, lev, type == Turbulence, l, freq, ml);
        res = type == Fractal ? (sum + 1.0f) * 0.5f : sum;
        if (type == Turbulence && filter && ml > 1.0f) {
            // the octaves the filter left out, at their expected value
            float r = (1.0f - l) / freq;
            // With 4 iterations and levels = 1.5, octaves leaves l = 0.5, freq = 2 and ml = 3. The
            // unused half gives r = 0.25, then the loop adds 1/4 and 1/8 for 0.625, exactly the
            // weight missing from the full 1.875.
            freq *= 2.0f;
            ml -= 1.0f;
            for (int i = 0; ml >= 1.0f && i < maxOctaves; ++i) {
                r += 1.0f / freq;
                ml -= 1.0f;
                freq *= 2.0f;
            }
            if (ml > 0.0f) r += ml / freq;
            res += r * meanAbsolute;
        }
    }
    res = thresholds(res, filter, smWidth);
    // Written so that a NaN fails both comparisons and becomes 0.
    res = res > 1.0f ? 1.0f : (res > 0.0f ? res : 0.0f);
    if (filter && levels < 1.0f) {
        // The weight runs from 1 at one level to 0 at -3, so the fade joins both the unfaded
        // result and the early return without a jump; at -1 it is an even mix.
        const float wgt = (levels + 3.0f) * 0.25f;
        res = res * wgt + (1.0f - wgt) * average;
    }
    return res;
}

}  // namespace

// The names phase, iterations, low, high and type must match the strings bound in the TexNoise
// constructor, and the type default of 0 is Regular.
TexNoiseDesc::TexNoiseDesc() : MaxPluginDesc(2007110104, "TexNoiseMax", MaxInterfaceSet::ColorTexture), params(2) {
    params.addParamFloat("size", 1.0f, PARAM_SINGLE, "Size");
    params.addParamFloat("phase", 0.0f, PARAM_SINGLE, "Phase");
    params.addParamFloat("iterations", 3.0f, PARAM_SINGLE, "Number of iterations for the fractal generator");
    params.addParamFloat("low", 0.0f, PARAM_SINGLE, "Low threshold");
    params.addParamFloat("high", 1.0f, PARAM_SINGLE, "High threshold");
    params.addParamInt("type", 0);
    publish(params);
}

Plugin* TexNoiseDesc::newPlugin(PluginBase*) { return new TexNoise(this); }
