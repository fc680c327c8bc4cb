// TexNoise: two colours blended by a fractal sum of the shared gradient noise. The noise point
// can be imploded towards a centre, scaled and moved by texture inputs, and animated by a time
// value sampled at the frame's motion-blur times. QUIL_OLD_NOISE=1 in the environment, read
// once when the library loads, selects the older value mapping.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/plugin/Table.h"
#include "framework/texture/FractalNoise.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"

using namespace QUtils;

namespace {

// Turns a noise value into a blend of two colours, with the point, the time and the final value
// each passing through a stage of its own. At frame begin the time parameter is sampled over the
// blur interval, and shading interpolates in that table, which is released at frame end. For a
// shading point, placedPoint moves the coordinates, rawValue evaluates the fractal sum at that
// point and time, and mapValue brings the result to a blend weight. The environment switch read
// here changes three of these steps for the whole process. Only the exact text "1" turns it on.
bool oldNoiseRequested() {
    const char* value = std::getenv("QUIL_OLD_NOISE");
    return value && std::strcmp(value, "1") == 0;
}

// Shared by all instances in the library; placedPoint, fractal and mapValue branch on it.
const bool useOldNoise = oldNoiseRequested();

class TexNoiseParams : public MappedTextureParams {
public:
    TexNoiseParams() : MappedTextureParams(OneTextureLibraries::Noise.registration) {
        addParamFloat("persistence", 1.0f, PARAM_SINGLE, "amplitude(i+1) = amplitude(i) / persistence");
        addParamFloat("amplitude_ratio", 1.0f, PARAM_SINGLE, "amplitude(i+1) = amplitude(i) * amplitude_ratio");
        addParamFloat("frequency_ratio", 2.0f, PARAM_SINGLE, "frequency(i+1) = frequency(i) * frequency_ratio");
        addParamFloat("frequency1", 1.0f, PARAM_SINGLE, "The starting frequency");
        addParamFloat("amplitude1", 1.0f, PARAM_SINGLE, "The starting amplitude");
        addParamInt("octaves", 3);
        addParamInt("noiseType", 0, PARAM_SINGLE,
                    "0: just noise(), 1: Perlin noise, 2: inflected Perlin noise, 3: marble (with Perlin)");
        addParamFloat("frequency_mult", 1.0f);
        addParamFloat("amplitude_mult", 1.0f);
        addParamInt("inflection", 0, PARAM_SINGLE, "1: inflected, 0: not inflected");
        addParamColor("color1", Color(0.0f, 0.0f, 0.0f));
        addParamColor("color2", Color(1.0f, 1.0f, 1.0f));
        addParamTexture("color1_tex");
        addParamTexture("color2_tex");
        addParamFloat("color1_tex_mult", 1.0f);
        addParamFloat("color2_tex_mult", 1.0f);
        addParamBool("clamp", true);
        addParamInt("dimensions", 3, PARAM_SINGLE, "Two or Three dimensional noise");
        addParamFloat("time", 0.0f, PARAM_SINGLE,
                      "The time of the noise, this will act as a third or fourth dimension to the noise generating "
                      "function");
        addParamTextureFloat("threshold", 0.0f, PARAM_SINGLE,
                             "Value added to the noise function, noise function values above 1.0 are clamped.");
        addParamTexture("scale", PARAM_SINGLE, "Scale for the noise UVW coordinates.");
        addParamTexture("origin", PARAM_SINGLE, "Translation for the noise UVW coordinates.");
        addParamTextureFloat("implode", 0.0f, PARAM_SINGLE, "Amount of implode performed on the UVW coordinates.");
        addParamTexture("implode_center", PARAM_SINGLE, "The center of the implode effect");
    }
};

// Reads a colour's r, g, b as x, y, z, because offsets and centres arrive through colour textures.
Vector asPoint(const Color& c) { return Vector(c.r, c.g, c.b); }

}  // namespace

class TexNoise : public PointTexture {
public:
    explicit TexNoise(QuilPluginDesc* desc) : PointTexture(desc, OneTextureLibraries::Noise.binding), samples(100) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        // These caches write straight into the block that is handed to the noise functions, so no
        // copying step is needed before shading.
        params->setParamCache("persistence", &block.persistence);
        params->setParamCache("amplitude_ratio", &block.amplitude_ratio);
        params->setParamCache("frequency_ratio", &block.frequency_ratio);
        params->setParamCache("frequency1", &block.frequency1);
        params->setParamCache("amplitude1", &block.amplitude1);
        params->setParamCache("octaves", &block.octaves);
        params->setParamCache("noiseType", &block.noiseType);
        params->setParamCache("frequency_mult", &block.frequency_mult);
        params->setParamCache("amplitude_mult", &block.amplitude_mult);
        params->setParamCache("inflection", &block.inflection);
        params->setParamCache("color1", &color1);
        params->setParamCache("color2", &color2);
        params->setParamCache("color1_tex", &color1Tex);
        params->setParamCache("color2_tex", &color2Tex);
        params->setParamCache("color1_tex_mult", &color1Mult);
        params->setParamCache("color2_tex_mult", &color2Mult);
        params->setParamCache("clamp", &clampValue);
        params->setParamCache("dimensions", &dimensions);
        params->setParamCache("time", &time);
        params->setParamCache("threshold", &threshold);
        params->setParamCache("scale", &scale);
        params->setParamCache("origin", &origin);
        params->setParamCache("implode", &implode);
        params->setParamCache("implode_center", &implodeCenter);
    }

    void frameBegin(QuilRenderer* renderer) override {
        // The base call comes first, so the parameters are cached before the time is sampled.
        MappedTexture::frameBegin(renderer);
        readTimeSamples(renderer);
    }

    void frameEnd(QuilRenderer* renderer) override {
        samples.freeMem();
        // Going back to 1 along with freeing the table makes timeAt use the plain time value
        // instead of reading released samples.
        sampleCount = 1;
        MappedTexture::frameEnd(renderer);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        // The raw value is computed once and both colours share the weight v derived from it.
        const float v = mapValue(rc, rawValue(rc, placedPoint(rc, uvw), timeAt(rc)));
        const Color c1 = overlaidColor(color1, color1Tex, color1Mult, rc);
        const Color c2 = overlaidColor(color2, color2Tex, color2Mult, rc);
        // v = 0 gives color1 and v = 1 gives color2. With clamping off v may leave 0..1, and the
        // blend then runs past the two colours.
        return AColor(c1 * (1.0f - v) + c2 * v, 1.0f);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        includeColor(range, color1, color1Tex, color1Mult);
        includeColor(range, color2, color2Tex, color2Mult);
        range.get(min, max);
        // Shading returns alpha 1 whatever the textures' alpha is, so their alpha bounds are
        // replaced.
        min.alpha = max.alpha = 1.0f;
    }

    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override {
        // In this mode rawValue ignores the z of the placed point. Any dimension value other than
        // 2 is treated as three-dimensional.
        if (dimensions == 2) return computeBumpGradient(rc, uvw, duvw);
        return computeColorBump(*this, rc, uvw, duvw);
    }

private:
    void readTimeSamples(QuilRenderer* renderer) {
        // Reset before the early returns, so that each of them leaves the constant time in use.
        sampleCount = 1;
        if (!renderer) return;
        const QuilSequenceData* sequence = renderer->getSequenceData();
        const int n = sequence->motionBlurOn ? sequence->blurSamples : 1;
        QuilParameterList* params = getParameterList();
        QuilPluginParameter* timeParam = params ? params->getParam("time") : nullptr;
        // Also guarantees n - 1 is at least 1 for the division below.
        if (n <= 1 || !timeParam) return;
        samples.setCount(n);
        const QuilFrameData* frame = renderer->getFrameData();
        for (int i = 0; i < n; ++i) {
            // Spreads the samples evenly with both ends included: three samples over 0..1 fall at
            // 0, 0.5 and 1.
            const double t = frame->blurStart + double(i) / double(n - 1) * (frame->blurEnd - frame->blurStart);
            samples[i] = timeParam->getFloat(0, t);
        }
        // Set after the table is filled, as this count is what sends timeAt to the samples.
        sampleCount = n;
    }

    // Applies implode, then scale, then origin. The order matters: the centre is in unscaled
    // coordinates, while the origin offset is added after scaling and so is not divided by it.
    Vector placedPoint(QuilContext& rc, Vector p) const {
        if (implode) {
            const float a = implode->getTexFloat(rc);
            // A near-zero amount would leave the point where it is, so the centre is not fetched
            // and no power is taken.
            if (std::fabs(a) > 1e-6f) {
                const Vector c = implodeCenter ? asPoint(implodeCenter->getTexColor(rc).color) : Vector(0.0f, 0.0f, 0.0f);
                const Vector d = p - c;
                const float len = d.length();
                // Both forms multiply the offset by len to the power -a and differ just in
                // rounding. With a = 0.5 a distance of 4 becomes 2 and 0.25 becomes 0.5, so points
                // are drawn towards distance 1 from the centre.
                p = useOldNoise ? c + d * (len / std::pow(len, a + 1.0f)) : c + d * std::pow(len, -a);
            }
        }
        if (scale) {
            const Color s = scale->getTexColor(rc).color;
            // Dividing makes a larger scale give larger features: a scale of 2 halves the
            // coordinate.
            p = Vector(p.x / s.r, p.y / s.g, p.z / s.b);
        }
        if (origin) p = p + asPoint(origin->getTexColor(rc).color);
        return p;
    }

    float timeAt(const QuilContext& rc) const {
        if (sampleCount <= 1) return time;
        // Maps motion time 0..1 onto the sample positions: with 5 samples, 0.6 gives x = 2.4.
        const float x = float(sampleCount - 1) * float(rc.motionTime);
        int k = int(std::floor(x));
        // Stopping at sampleCount - 2 keeps k + 1 inside the table. At motion time 1 with 5
        // samples, x = 4, k = 3 and f = 1, which picks the last sample exactly.
        k = std::max(0, std::min(sampleCount - 2, k));
        const float f = x - float(k);
        return (1.0f - f) * samples[k] + f * samples[k + 1];
    }

    float rawValue(QuilContext& rc, const Vector& p, float tau) const {
        const float amplitude = block.amplitude1 * block.amplitude_mult;
        const float fm = block.frequency_mult;
        // Two-dimensional noise has its third coordinate free, so time moves the point along it.
        if (dimensions == 2) return amplitude * float(fractal(Vector(p.x, p.y, 0.3f * tau) * fm));
        // At time 0 the general path would give this same value but compute a second sum with
        // weight 0.
        if (std::fabs(tau) < 1e-12f) return amplitude * float(fractal(p * fm));
        // The third dimension is taken by the point, so time fades between two shifted copies of
        // the noise. tau = 2.25 mixes 0.75 of slice 2 with 0.25 of slice 3. floor keeps f in 0..1
        // for negative times too, and the result is continuous at whole numbers.
        const float k = std::floor(tau), f = tau - k;
        const float va = amplitude * float(fractal(slice(p, k) * fm));
        const float vb = amplitude * float(fractal(slice(p, k + 1.0f) * fm));
        return (1.0f - f) * va + f * vb;
    }

    // Slice 0 is the point itself; slice 2 is shifted by (18, 34, 102). The shift is added before
    // the frequency multiplier, so it is scaled with the point.
    static Vector slice(const Vector& p, float k) { return Vector(p.x + 9.0f * k, p.y + 17.0f * k, p.z + 51.0f * k); }

    // The fractal sum normalised by its amplitudes; a sum over no octaves is 0 (it would be
    // 0 / 0), and so is one whose amplitudes cancel (an amplitude ratio of -1 over an even
    // number of octaves leaves a norm of 0). Octaves stop where the sum or the norm would leave
    // the double range, where later ones change neither, and after maxFractalOctaves.
    double fractal(const Vector& q) const {
        // The cast is there because getNoise is not callable on a const object, while this method
        // is const.
        const PerlinNoise* noise = const_cast<TexNoise*>(this)->getNoise();
        if (!noise) return 0.0;
        // Type 0 is one plain noise lookup: octaves, the normalisation and the absolute values
        // below do not apply to it.
        if (block.noiseType == 0) return noise->noise(block, q.x, q.y, q.z);
        if (block.octaves < 1) return 0.0;
        const double h = useOldNoise ? 1.0 : 0.5;
        const bool addsToSum = block.noiseType >= 1 && block.noiseType <= 3;
        // The callback receives the octave's frequency f and scales the point by it. With
        // inflection each octave is folded to its absolute value before it enters the sum.
        const FractalSum s = fractalSum(block, h, addsToSum, PerlinNoise::magnitudeBound, [&](double f) {
            const double w = noise->noise(block, f * q.x, f * q.y, f * q.z);
            return block.inflection ? std::fabs(w) : w;
        });
        double n = s.norm != 0.0 ? s.sum / s.norm : 0.0;
        // Type 2 folds the finished sum, unlike inflection, which has folded the octaves already.
        // For inflection this still matters when a negative amplitude ratio makes the quotient
        // negative.
        if (block.noiseType == 2 || block.inflection) n = std::fabs(n);
        return n;
    }

    float mapValue(QuilContext& rc, float v) const {
        if (useOldNoise) {
            // The older mapping runs the other way round: a noise value of 1 gives 0, 0 gives
            // about 0.5 and -1 gives about 1.
            const float u = (1.0f - v) * 0.5f;
            v = u <= 0.500001f ? 0.5f * u / 0.500001f : 0.5f + 0.5f * (u - 0.5f) / 0.500001f;
            if (clampValue) v = std::min(std::max(v, 0.0f), 1.0f);
            // Here the threshold is subtracted and the result stops at 0; in the newer mapping
            // below it is added and stops at 1.
            if (threshold) v = std::max(v - threshold->getTexFloat(rc), 0.0f);
            return v;
        }
        // Applied to the raw value before the shift to 0..1, so 1.4 is cut to 1 and then maps to
        // 1.
        if (clampValue) v = std::min(v, 1.0f);
        // Moves -1..1 to 0..1. Inflected noise skips this, having been folded to non-negative
        // values already.
        if (!block.inflection) v = (v + 1.0f) * 0.5f;
        // The limit of 1 applies here even with clamping switched off, but just when a threshold
        // input is present.
        if (threshold) v = std::min(v + threshold->getTexFloat(rc), 1.0f);
        return v;
    }

    // Adds one colour input to the range: the constant alone, or the texture bounds mixed with it
    // by m.
    static void includeColor(ColorRange& range, const Color& constant, TextureInterface* tex, float m) {
        const AColor c(constant, 1.0f);
        if (!tex) {
            range.include(c, c);
            return;
        }
        AColor lo, hi;
        tex->getTexColorBounds(lo, hi);
        // Each end goes in as a point of its own, because a negative m would swap which of them is
        // larger. With m = 0.5, a bound of 0 and a constant of 1 the value is 0.5.
        range.include(lo * m + c * (1.0f - m), lo * m + c * (1.0f - m));
        range.include(hi * m + c * (1.0f - m), hi * m + c * (1.0f - m));
    }

    // Filled by the parameter caches and read by every noise call, including its frequency and
    // amplitude settings.
    NoiseParams block;
    Color color1{0.0f, 0.0f, 0.0f}, color2{1.0f, 1.0f, 1.0f};
    TextureInterface* color1Tex = nullptr;
    TextureInterface* color2Tex = nullptr;
    float color1Mult = 1.0f, color2Mult = 1.0f;
    int clampValue = 1, dimensions = 3;
    float time = 0.0f;
    TextureFloatInterface* threshold = nullptr;
    TextureFloatInterface* implode = nullptr;
    TextureInterface* scale = nullptr;
    TextureInterface* origin = nullptr;
    TextureInterface* implodeCenter = nullptr;
    // Number of valid entries in samples; 1 or less means there are none and time is used
    // directly.
    int sampleCount = 1;
    Table<float> samples;
};

namespace {
TexNoiseParams texNoiseParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexNoise, 200501110, "Noise Texture plugin for Quil", texNoiseParams,
                         {TextureInterfaceIDs::Texture})
