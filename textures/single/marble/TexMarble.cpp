// TexMarble: veins where a sine of v, perturbed by a fractal turbulence, falls below the vein
// width; away from a vein the colour turns from the vein colour to the filler colour through a
// second sine shaped by diffusion and contrast. Every parameter is a texture input.
#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorInputs.h"
#include "textures/single/common/Octaves.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PointTexture.h"

using namespace QUtils;

namespace {

// Shades marble as bands along v, choosing at each point between vein, filler and a blend of the
// two. The inputs are fetched per shading point, with a constant standing in for one that is not
// connected. The v coordinate is shifted by turbulence, reduced to its fraction and sent through a
// sine, and that sine is compared with the vein width. Turbulence has its own inputs, which are
// fetched only when the amplitude is large enough to matter. The registered names must match those
// bound in the constructor.
class TexMarbleParams : public MappedTextureParams {
public:
    TexMarbleParams() : MappedTextureParams(OneTextureLibraries::Marble.registration) {
        addParamTexture("filler_color_tex");
        addParamTexture("vein_color_tex");
        addParamTextureFloat("vein_width");
        addParamTextureFloat("diffusion");
        addParamTextureFloat("contrast");
        addParamTextureFloat("amplitude");
        addParamTextureFloat("ratio");
        addParamTexture("ripples");
        addParamTextureFloat("depth_min");
        addParamTextureFloat("depth_max");
    }
};

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

}  // namespace

class TexMarble : public PointTexture {
public:
    // The fallback colours live here because the parameters are registered without defaults;
    // getColorRange uses the same ones, so shading and range agree on unconnected inputs.
    explicit TexMarble(QuilPluginDesc* desc)
        : PointTexture(desc, OneTextureLibraries::Marble.binding), fillerFallback(1.0f, 1.0f, 1.0f, 1.0f),
          veinFallback(0.3f, 0.0f, 0.0f, 1.0f), ripplesFallback(1.0f, 1.0f, 1.0f, 1.0f) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("filler_color_tex", &fillerTex);
        params->setParamCache("vein_color_tex", &veinTex);
        params->setParamCache("vein_width", &veinWidth);
        params->setParamCache("diffusion", &diffusion);
        params->setParamCache("contrast", &contrast);
        params->setParamCache("amplitude", &amplitude);
        params->setParamCache("ratio", &ratio);
        params->setParamCache("ripples", &ripples);
        params->setParamCache("depth_min", &depthMin);
        params->setParamCache("depth_max", &depthMax);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        const AColor filler = colorOr(fillerTex, rc, fillerFallback);
        const AColor vein = colorOr(veinTex, rc, veinFallback);
        float wv = clamp01(floatOr(veinWidth, rc, 0.1f));
        // Keeps 1 - wv above zero for the division below; at a width of exactly 1 the band centre
        // would compute 0 / 0.
        if (std::fabs(wv - 1.0f) < 1e-5f) wv = 0.99999f;
        float dv = floatOr(diffusion, rc, 0.5f);
        const float c = clamp01(floatOr(contrast, rc, 0.5f));
        // Protects the division by dv. A diffusion more negative than this passes through and
        // turns everything outside the veins into filler, since k is never below 4 * dv then.
        if (std::fabs(dv) < 1e-5f) dv = 1e-5f;
        const float amp = floatOr(amplitude, rc, 1.5f);

        // Skips the noise and its input fetches when the result would be multiplied by almost
        // nothing.
        const float t = amp > 1e-5f ? turbulence(rc, uvw) : 0.0f;
        const float a = amp * 3.0f * t + uvw.y;
        // floor, not truncation, keeps the bands repeating below zero: -0.7 - (-1) = 0.3.
        const float x = a - std::floor(a);
        // s is 0 at whole numbers and 1 halfway, so a vein straddles each whole value of a. With
        // width 0.1 it reaches about 0.032 to either side.
        const float s = std::sin(x * 3.14159f);
        if (s < wv) return vein;
        // Rescales the part outside the vein to 0..1: 0 at its edge, 1 at the band centre.
        const float k = (s - wv) / (1.0f - wv);
        // At k = 4 * dv the sine below reaches a quarter turn, its peak. As k is at most 1, this
        // return needs a diffusion of 0.25 or less.
        if (k >= 4.0f * dv) return filler;
        const float g = std::sin(k / dv * 0.25f * 1.57079f);
        // m is not limited to 1: with the fallbacks at k = 1, g = 0.7071 and m = 1.0607, which
        // carries the blend slightly past the filler.
        const float m = g * (1.0f + c);
        if (c < 0.5f) return vein * (1.0f - m) + filler * m;
        // The weights add up to 1 in both formulas, and at c = 0.5 the two are the same, so there
        // is no jump between them. Higher contrast shifts the mix towards the filler by c - 0.5.
        return vein * (1.5f - c - m) + filler * (m - 0.5f + c);
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.includeInput(fillerTex, fillerFallback);
        range.includeInput(veinTex, veinFallback);
        range.get(min, max);
    }

private:
    // Signed fractal sum normalised by its amplitudes; no octave at all gives 0 (the sum over
    // nothing would be 0 / 0), and so do amplitudes that cancel (ratio -1) or overflow.
    float turbulence(QuilContext& rc, const Vector& uvw) {
        const int octaves = octavesFromDepths(floatOr(depthMin, rc, 0.0f), floatOr(depthMax, rc, 20.0f));
        const float r = floatOr(ratio, rc, 0.707f);
        const Color rip = colorOr(ripples, rc, ripplesFallback).color;
        const PerlinNoise* noise = getNoise();
        if (octaves < 1 || !noise) return 0.0f;
        // Ripples stretch each axis separately; a component of 0 makes the noise constant along
        // that axis.
        const Vector q(uvw.x * 0.5f * rip.r, uvw.y * 0.5f * rip.g, uvw.z * 0.5f * rip.b);
        float a = 1.0f, f = 1.0f, sum = 0.0f, norm = 0.0f;
        for (int i = 0; i < octaves; ++i) {
            const Vector p = q * f;
            sum += float(noise->noise(unitFrequency, p.x, p.y, p.z)) * a;
            // Sums the signed amplitudes, so a negative ratio can bring it to 0, which the finite
            // check below catches.
            norm += a;
            a *= r;
            f *= 1.5f;
        }
        const float t = sum / norm;
        return std::isfinite(t) ? t : 0.0f;
    }

    // A null pointer means the input is not connected, and the fallback given at the fetch
    // applies.
    TextureInterface* fillerTex = nullptr;
    TextureInterface* veinTex = nullptr;
    TextureInterface* ripples = nullptr;
    TextureFloatInterface* veinWidth = nullptr;
    TextureFloatInterface* diffusion = nullptr;
    TextureFloatInterface* contrast = nullptr;
    TextureFloatInterface* amplitude = nullptr;
    TextureFloatInterface* ratio = nullptr;
    TextureFloatInterface* depthMin = nullptr;
    TextureFloatInterface* depthMax = nullptr;
    const AColor fillerFallback, veinFallback, ripplesFallback;
    NoiseParams unitFrequency;  // frequency 1: the points are passed as they are
};

namespace {
TexMarbleParams texMarbleParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexMarble, 200712100, "Marble texture plugin for Quil", texMarbleParams,
                         {TextureInterfaceIDs::Texture})
