// "TexGradient": three colours along v (linear) or along the distance from the UV centre
// (radial): color3 at 0, color2 at "middle", color1 at 1, with optional distortion noise. Its
// bump follows the gradient's slope, and with "has_textures" on it weights that slope by the
// intensity step of the bracketing colours and blends their own bump vectors.
#include "maxcompat/textures/TexGradient.h"

#include <cmath>

#include "maxcompat/gpu/GpuSource.h"
#include "maxcompat/gpu/GradientSource.h"
#include "maxcompat/textures/DistortionNoise.h"
#include "maxcompat/textures/TextureInputs.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// Colour and bump both go through coordinate, so they agree on which pair of colours brackets a
// point. The noise state and frequency are set in frameBegin, which has to run before shading or
// source generation.
class TexGradient : public MappedTexture, public RTTexInterface {
public:
    explicit TexGradient(QuilPluginDesc* desc) : MappedTexture(desc, 4) {
        QuilParameterList* list = getParameterList();
        list->setParamCache("middle", &middle);
        list->setParamCache("color1", &color1);
        list->setParamCache("color2", &color2);
        list->setParamCache("color3", &color3);
        list->setParamCache("type", &type);
        list->setParamCache("noise_amount", &noiseAmount);
        list->setParamCache("noise_size", &noiseSize);
        list->setParamCache("noise_type", &noiseType);
        list->setParamCache("noise_iterations", &noiseIterations);
        list->setParamCache("noise_phase", &noisePhase);
        list->setParamCache("noise_low", &noiseLow);
        list->setParamCache("noise_high", &noiseHigh);
        list->setParamCache("noise_smooth", &noiseSmooth);
        list->setParamCache("has_textures", &hasTextures);
    }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        noise.prepare(renderer, "TexGradient", noiseType, noiseIterations, noiseLow, noiseHigh, noiseSmooth);
        frequency = DistortionNoise::frequencyOf(noiseSize);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override;
    // The filter width is dropped, so the result is a point sample.
    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector&) override {
        return getColorAtUVW(rc, uvw);
    }
    void getColorRange(AColor& min, AColor& max) override;
    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override;

    PluginInterface* getInterface(InterfaceID id) override {
        // The explicit cast matters because the class has two bases: the pointer returned must
        // address the RTTexInterface part of the object.
        if (id == TextureInterfaceIDs::RTTex) return static_cast<RTTexInterface*>(this);
        return MappedTexture::getInterface(id);
    }
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }

    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        // Passes the prepared noise state and the derived frequency rather than the raw
        // parameters, so the generated source uses the same values as coordinate does. They are
        // current only after frameBegin.
        const GradientSourceSettings settings{type,       middle,         noiseAmount, frequency,  noisePhase,
                                              noise.type, noise.octaves,  noise.low,   noise.high, noise.halfWidth,
                                              noise.block};
        // The order is fixed: index 0 is the colour at coordinate 1, and index 2 the colour at
        // coordinate 0.
        PluginInterface* const colors[3] = {color1, color2, color3};
        return gradientSource(*this, maxgpu::instanceNumber(getInstanceID()), getUVWGen(), colors, settings,
                              outputName, resultVar, target, source, data);
    }

private:
    float coordinate(const Vector& uvw);

    float middle = 0.5f;
    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    TextureInterface* color3 = nullptr;
    int type = 0;
    float noiseAmount = 0.0f;
    float noiseSize = 1.0f;
    int noiseType = 0;
    float noiseIterations = 4.0f;
    float noisePhase = 0.0f;
    float noiseLow = 0.0f, noiseHigh = 1.0f;
    float noiseSmooth = 0.0f;
    int hasTextures = 0;
    DistortionNoise noise;
    float frequency = 20.0f;
};

// Returns the position along the gradient. The linear type without noise returns v unchanged, so
// it can lie outside 0 to 1 when v does; getColorAtUVW then settles on an end colour.
float TexGradient::coordinate(const Vector& uvw) {
    const float u = uvw.x, v = uvw.y;
    float t;
    // Any type other than 0 is treated as radial.
    if (type == 0) {
        t = v;
    } else {
        const float du = u - 0.5f, dv = v - 0.5f;
        // Doubling makes the radius 1 at the middle of each tile edge, and the clamp holds that
        // value out to the corners: u = 0.5, v = 0.75 gives 0.5.
        t = min2(1.0f, 2.0f * std::sqrt(du * du + dv * dv));
    }
    if (noiseAmount != 0.0f) {
        const Vector p(u * frequency + 1.0f, v * frequency + 1.0f, noisePhase);
        t = t + noiseAmount * noise.eval(getNoise(), p);
        // Noise can push the position off either end, so it is clamped here to keep the end
        // colours in place.
        t = t > 1.0f ? 1.0f : max2(t, 0.0f);
    }
    return t;
}

AColor TexGradient::getColorAtUVW(QuilContext& rc, const Vector& uvw) {
    const float t = coordinate(uvw), m = middle;
    TextureInterface *lower, *upper;
    float f;
    // Both comparisons are strict, so for t within 0 to 1 neither division meets a zero width,
    // even with the middle at 0 or 1. With the middle at 0.5, t = 0.25 lies halfway from color3 to
    // color2, and t = 0.75 halfway from color2 to color1.
    if (t < m) {
        f = t / m;
        lower = color3;
        upper = color2;
    } else if (t > m) {
        f = (t - m) / (1.0f - m);
        lower = color2;
        upper = color1;
    } else {
        return colorOr(color2, rc, AColor(0.0f, 0.0f, 0.0f, 0.0f));
    }
    // Near either end only one texture is evaluated, which saves the other lookup. These tests
    // also catch an f below 0 or above 1, so the blend below never extrapolates.
    if (f < 1e-6f) return colorOr(lower, rc, opaqueBlack());
    if (f > 0.999999f) return colorOr(upper, rc, opaqueWhite());
    return colorOr(upper, rc, opaqueWhite()) * f + colorOr(lower, rc, opaqueBlack()) * (1.0f - f);
}

// Blending stays between two of the three colours, so the range is the union of their bounds,
// taken channel by channel. The fallbacks for missing colours repeat the descriptor's defaults of
// 0, 0.5 and 1.
void TexGradient::getColorRange(AColor& min, AColor& max) {
    AColor lo[3], hi[3];
    boundsOr(color1, lo[0], hi[0], AColor(0.0f, 0.0f, 0.0f, 1.0f));
    boundsOr(color2, lo[1], hi[1], AColor(0.5f, 0.5f, 0.5f, 1.0f));
    boundsOr(color3, lo[2], hi[2], AColor(1.0f, 1.0f, 1.0f, 1.0f));
    for (int i = 0; i < 4; ++i) {
        channel(min, i) = min2(channel(lo[0], i), min2(channel(lo[1], i), channel(lo[2], i)));
        channel(max, i) = max2(channel(hi[0], i), max2(channel(hi[1], i), channel(hi[2], i)));
    }
}

Vector TexGradient::getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    const Vector slope = computeBumpGradient(rc, uvw, duvw) * 100.0f;
    // Without the flag the slope is returned as it is, and neither the intensities nor the bumps
    // of the colours have any influence.
    if (!hasTextures) return slope;
    const float t = coordinate(uvw), m = middle;
    TextureInterface *lower, *upper;
    float span;
    // Unlike in getColorAtUVW, a position exactly at the middle falls into the upper pair, where f
    // = 0 selects color2's own bump.
    if (t < m) {
        span = m;
        lower = color3;
        upper = color2;
    } else {
        span = 1.0f - m;
        lower = color2;
        upper = color1;
    }
    // A middle at 0 or 1 leaves the pair no width: no blend then, instead of a division by zero.
    const float f = span != 0.0f ? (t < m ? t : t - m) / span : 0.0f;
    // A missing colour has intensity 0 here, not the black or white used for shading.
    const float iLo = lower ? intensity(lower->getTexColor(rc)) : 0.0f;
    const Vector bLo = bumpOf(lower, rc);
    const float iHi = upper ? intensity(upper->getTexColor(rc)) : 0.0f;
    const Vector bHi = bumpOf(upper, rc);
    // The slope is scaled by the signed intensity step: 0.2 to 0.7 halves it, equal intensities
    // cancel it, and a falling step reverses it. The textures' own bumps are then added, going
    // from the lower one at f = 0 to the upper one at f = 1.
    return slope * (iHi - iLo) + bLo + (bHi - bLo) * f;
}

}  // namespace

TexGradientDesc::TexGradientDesc()
    : MaxPluginDesc(2007110202, "TexGradient", MaxInterfaceSet::ColorTexture), params(0) {
    // With these defaults the linear gradient runs from white at v = 0 to black at v = 1, because
    // color3 sits at the start and color1 at the end.
    params.addParamTexture("color1", AColor(0.0f, 0.0f, 0.0f, 1.0f), PARAM_SINGLE, "First color");
    params.addParamTexture("color2", AColor(0.5f, 0.5f, 0.5f, 1.0f), PARAM_SINGLE, "Middle color");
    params.addParamTexture("color3", AColor(1.0f, 1.0f, 1.0f, 1.0f), PARAM_SINGLE, "End color");
    params.addParamBool("has_textures", false, PARAM_SINGLE,
                        "This affects bump mapping, following a peculiarity in the 3ds Max implementation");
    params.addParamFloat("middle", 0.5f, PARAM_SINGLE, "Middle color position");
    params.addParamInt("type", 0, PARAM_SINGLE, "Gradient type (0 - linear, 1 - radial)");
    params.addParamFloat("noise_amount", 0.0f, PARAM_SINGLE, "Noise amount");
    params.addParamFloat("noise_size", 1.0f, PARAM_SINGLE, "Noise size");
    params.addParamInt("noise_type", 0, PARAM_SINGLE, "Noise type (0 - regular, 1 - fractal, 2 - turbulence)");
    params.addParamFloat("noise_iterations", 4.0f, PARAM_SINGLE, "Noise iterations");
    params.addParamFloat("noise_phase", 0.0f, PARAM_SINGLE, "Noise phase");
    params.addParamFloat("noise_low", 0.0f, PARAM_SINGLE, "Noise low threshold");
    params.addParamFloat("noise_high", 1.0f, PARAM_SINGLE, "Noise high threshold");
    params.addParamFloat("noise_smooth", 0.0f, PARAM_SINGLE, "Threshold smoothing");
    publish(params);
}

Plugin* TexGradientDesc::newPlugin(PluginBase*) { return new TexGradient(this); }
