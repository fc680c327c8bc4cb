// TexXSIWood: concentric rings about a centre in every unit cell of uv space, growing by an age
// law, jittered by value noise, optionally wobbled by fractal noise, with fine grain on top.
#include <algorithm>
#include <cmath>
#include <limits>

#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiBlend.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {

const AColor fillerFallback(0.82f, 0.62f, 0.47f, 1.0f), veinFallback(0.15f, 0.07f, 0.03f, 1.0f),
    grainFallback(0.11f, 0.03f, 0.0f, 1.0f);

// The standard normal distribution function at k / 10, k = 0 .. 36, to four decimals.
const float normalCdfTable[37] = {0.5f,    0.5398f, 0.5793f, 0.6179f, 0.6554f, 0.6915f, 0.7257f, 0.7580f,
                                  0.7881f, 0.8159f, 0.8413f, 0.8643f, 0.8849f, 0.9032f, 0.9192f, 0.9332f,
                                  0.9452f, 0.9554f, 0.9641f, 0.9713f, 0.9772f, 0.9821f, 0.9861f, 0.9893f,
                                  0.9918f, 0.9938f, 0.9953f, 0.9965f, 0.9974f, 0.9981f, 0.9986f, 0.9990f,
                                  0.9993f, 0.9995f, 0.9997f, 0.9998f, 0.9998f};

// The table read linearly over [0, 1] (36 steps), clamped at both ends; NaN reads the first
// entry.
double cdfLookup(double s) {
    if (s >= 1.0) return normalCdfTable[36];
    if (!(s > 0.0)) return normalCdfTable[0];
    const int k = std::min(int(36.0 * s), 35);
    return normalCdfTable[k] + (36.0 * s - k) * (double(normalCdfTable[k + 1]) - normalCdfTable[k]);
}

// Share of the surface a grain value covers: the table for S >= 0, mirrored below.
float grainCdf(double s) { return float(s >= 0.0 ? cdfLookup(std::min(s, 1.0)) : 1.0 - cdfLookup(std::min(-s, 1.0))); }

struct WobbleSettings {
    float uAmp, vAmp, ratio, complexity;
    Vector frequency;
    int absolute;
};

struct Displacement {
    float du, dv;
};

// Whole octaves, at most xsiMaxOctaves, and the weight of a last partial one.
struct OctaveCount {
    int full;
    float partial;
};

OctaveCount octaveCount(float complexity) {
    if (!(complexity < float(xsiMaxOctaves))) return {complexity >= float(xsiMaxOctaves) ? xsiMaxOctaves : 0, 0.0f};
    const float whole = std::trunc(complexity);
    return {whole > 0.0f ? int(whole) : 0, complexity - whole};
}

// Fractal displacement of the ring structure: octaves of value noise at two decorrelated
// points, halving the scale and scaling the amplitude by "ratio" per octave. A ratio above 1
// grows the amplitude past the float range within a few octaves; the octaves stop before one
// that would take a sum or the displacement there, where the rings would be no number.
Displacement woodWobble(const Vector& p, const WobbleSettings& w) {
    if (w.uAmp == 0.0f && w.vAmp == 0.0f) return {0.0f, 0.0f};
    const OctaveCount octaves = octaveCount(w.complexity);
    const int full = octaves.full;
    const float partial = octaves.partial;
    const Vector& f = w.frequency;
    Vector a(p.x * f.x, p.y * f.y, p.z * f.z);
    Vector b(p.y * f.x + 111.0f, p.z * f.y - 17.0f, p.x * f.z - 31.0f);
    float aU = 2.0f * w.uAmp, aV = 2.0f * w.vAmp;
    float sU = 0.0f, sV = 0.0f, wU = 0.0f, wV = 0.0f;
    auto octave = [&](float ampU, float ampV) {
        const float nA = xsiValueNoise(a.x, a.y, a.z) - 0.5f, nB = xsiValueNoise(b.x, b.y, b.z) - 0.5f;
        float nextSU, nextSV, nextWU = wU, nextWV = wV;
        if (w.absolute) {
            nextSU = sU + std::fabs(nA) * ampU;
            nextSV = sV + std::fabs(nB) * ampV;
            nextWU += ampU;
            nextWV += ampV;
        } else {
            nextSU = sU + nA * ampU;
            nextSV = sV + nB * ampV;
        }
        if (!std::isfinite(nextSU - 0.25f * nextWU) || !std::isfinite(nextSV - 0.25f * nextWV)) return false;
        sU = nextSU, sV = nextSV, wU = nextWU, wV = nextWV;
        return true;
    };
    int i = 0;
    for (; i < full && octave(aU, aV); ++i) {
        a = a * 2.0f;
        b = b * 2.0f;
        aU *= w.ratio;
        aV *= w.ratio;
    }
    if (i == full && partial != 0.0f) octave(aU * partial, aV * partial);
    if (w.absolute) return {sU - 0.25f * wU, sV - 0.25f * wV};
    return {sU, sV};
}

}  // namespace

class texWood : public XsiPatternTexture {
public:
    explicit texWood(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("filler_color_tex", &filler);
        params->setParamCache("vein_color_tex", &vein);
        params->setParamCache("vein_spread", &veinSpread);
        params->setParamCache("grain_color_tex", &grain);
        params->setParamCache("grain_bias", &grainBias);
        params->setParamCache("grain_size", &grainSize);
        params->setParamCache("grain_density", &grainDensity);
        params->setParamCache("wobbly_struct", &wobblyStruct);
        params->setParamCache("age", &age);
        params->setParamCache("layer_size", &layerSize);
        params->setParamCache("randomness", &randomness);
        params->setParamCache("center_u", &centerU);
        params->setParamCache("center_v", &centerV);
        params->setParamCache("ratio", &wobble.ratio);
        params->setParamCache("complexity", &wobble.complexity);
        params->setParamCache("u_amp", &wobble.uAmp);
        params->setParamCache("v_amp", &wobble.vAmp);
        params->setParamCache("frequency", &wobble.frequency);
        params->setParamCache("absolute", &wobble.absolute);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor f = colorOr(filler, rc, fillerFallback);
        const AColor v = colorOr(vein, rc, veinFallback);
        const AColor g = colorOr(grain, rc, grainFallback);
        const bool wobbling = wobble.uAmp != 0.0f || wobble.vAmp != 0.0f;
        float x = uvw.x, y = uvw.y;
        if (wobblyStruct && wobbling) {
            const Displacement d = woodWobble(uvw, wobble);
            x += d.du;
            y += d.dv;
        }
        const float cx = std::floor(x), cy = std::floor(y);
        float s = x - cx, t = y - cy;
        if (!wobblyStruct && wobbling) {
            const Displacement d = woodWobble(uvw, wobble);
            s += d.du;
            t += d.dv;
        }
        return withGrain(ringColor(f, v, ringFraction(cx, cy, s, t)), g, x, y, uvw.z);
    }

    // The span of the three colours while the vein and grain weights stay in [0, 1]. A negative
    // vein_spread, or a grain_bias above 1 where grain is drawn, takes a weight past 1, as far as
    // past the float range, where the blends saturate: the colour (alpha too, as the blend of two
    // equal values rounds far from them at such weights) may then reach either largest float.
    void getColorRange(AColor& min, AColor& max) override {
        if (veinSpread < 0.0f || (grainBias > 1.0f && grainDensity > 0.0f)) {
            const float largest = std::numeric_limits<float>::max();
            min = AColor(-largest, -largest, -largest, -largest);
            max = AColor(largest, largest, largest, largest);
            return;
        }
        ColorRange range;
        range.includeInput(filler, fillerFallback);
        range.includeInput(vein, veinFallback);
        range.includeInput(grain, grainFallback);
        range.get(min, max);
    }

private:
    // The fraction of the ring coordinate at (s, t) in cell (cx, cy). A huge in-cell wobble,
    // centre or age takes the distance or the coordinate past the float range; there both are
    // taken in double, where they stay finite.
    float ringFraction(float cx, float cy, float s, float t) const {
        const float r = ringCoordinate(cx, cy, s, t);
        if (std::isfinite(r)) return r - std::floor(r);
        const double wide = ringCoordinate(cx, cy, double(s), double(t));
        return float(wide - std::floor(wide));
    }

    template <class Real>
    Real ringCoordinate(float cx, float cy, Real s, Real t) const {
        const Real ds = s - centerU, dt = t - centerV;
        const Real d = std::sqrt(ds * ds + dt * dt);
        const Real l = std::max(layerSize, 0.001f), a = age;
        const Real r = Real(0.5) * a * l > d ? std::sqrt(Real(2) * a * d / l) : (Real(0.5) * a * l + d) / l;
        if (randomness == 0.0f) return r;
        // The noise reads a coordinate past the float range at the largest float.
        const Real largest = std::numeric_limits<float>::max();
        const float at = float(std::clamp(r, -largest, largest));
        return r + xsiValueNoise(cx, cy, at) * Real(randomness);
    }

    // The ring colour at ring-coordinate fraction q. A small negative spread grows the vein
    // weight past the float range; the blend saturates there.
    AColor ringColor(const AColor& f, const AColor& v, float q) const {
        const float a = veinSpread != 0.0f ? std::exp(-q / veinSpread) : 1.0f;
        return saturatingBlend(f, v, a, [&] { return veinSpread != 0.0f ? std::exp(-double(q) / double(veinSpread)) : 1.0; });
    }

    // Grain over the colour; off when grain_bias or grain_density is 0. A bias below 0 has no
    // power law (its logarithm does not exist) and draws no grain either; one above 1 raises the
    // weight to a negative power, which passes the float range near a weight of 0, and the blend
    // saturates there.
    AColor withGrain(const AColor& colour, const AColor& g, float x, float y, float z) const {
        if (!(grainBias > 0.0f) || grainDensity == 0.0f) return colour;
        float gx, gy, gz;
        if (grainSize != 0.0f) {
            gx = 100.0f * x / grainSize;
            gy = 100.0f * y / grainSize;
            gz = 2.0f * z / grainSize;
        } else {
            gx = 1000.0f * x;
            gy = 1000.0f * y;
            gz = 20.0f * z;
        }
        const float m = xsiValueNoise(gx, gy + 3.0f * std::sin(0.05f * gz), gz);
        const float share = grainCdf((double(m) - 0.485) * 2.4036289027722493);
        const float u = 1.0f - grainDensity;
        if (!(share > u)) return colour;
        const float base = (share - u) / (1.0f - u);
        const float w = grainBias != 0.5f ? std::pow(base, std::log(grainBias) / std::log(0.5f)) : base;
        return saturatingBlend(colour, g, w, [&] {
            return grainBias != 0.5f ? std::pow(double(base), std::log(double(grainBias)) / std::log(0.5)) : double(base);
        });
    }

    TextureInterface* filler = nullptr;
    TextureInterface* vein = nullptr;
    TextureInterface* grain = nullptr;
    float veinSpread = 0.25f, grainBias = 0.5f, grainSize = 0.5f, grainDensity = 0.5f;
    int wobblyStruct = 1;
    float age = 50.0f, layerSize = 0.05f, randomness = 0.5f, centerU = 0.5f, centerV = -0.5f;
    WobbleSettings wobble{0.0f, 0.0f, 0.35f, 0.35f, Vector(1.0f, 1.0f, 1.0f), 0};
};

texWoodDesc::texWoodDesc() : XsiPluginDesc(2007121400, "TexXSIWood", 0), params(0) {
    params.addParamTexture("filler_color_tex");
    params.addParamTexture("vein_color_tex");
    params.addParamFloat("vein_spread", 0.25f);
    params.addParamTexture("grain_color_tex");
    params.addParamFloat("grain_bias", 0.5f);
    params.addParamFloat("grain_size", 0.5f);
    params.addParamFloat("grain_density", 0.5f);
    params.addParamBool("wobbly_struct", true);
    params.addParamFloat("age", 50.0f);
    params.addParamFloat("layer_size", 0.05f);
    params.addParamFloat("randomness", 0.5f);
    params.addParamFloat("center_u", 0.5f);
    params.addParamFloat("center_v", -0.5f);
    params.addParamFloat("ratio", 0.35f);
    params.addParamFloat("complexity", 0.35f);
    params.addParamFloat("u_amp", 0.0f);
    params.addParamFloat("v_amp", 0.0f);
    params.addParamVector("frequency", Vector(1.0f, 1.0f, 1.0f));
    params.addParamBool("absolute", false);
    publish(params);
}

Plugin* texWoodDesc::newPlugin(PluginBase*) { return new texWood(this); }
