// TexParticleShape: a particle sprite shaped in uv space. A base colour has its colour and/or
// alpha multiplied by a radial falloff about one point and by one of eight shapes (step disc,
// sine rings, star, beam, symmetry square, noise, turbulence, fractal) about another. Single
// precision throughout; nothing of the particle itself is read.
#include <algorithm>
#include <cmath>

#include "qutils/QuilContext.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {

const AColor defaultColor(0.5f, 0.5f, 0.5f, 1.0f);
const int maxFractalOctaves = 64;

enum ShapeType { Step = 1, Sine, Star, Beam, Symmetry, Noise, Turbulence, Fractal };

// Scales the colour and/or alpha by a factor, each inverted (1 - f) on request.
struct FactorUse {
    int rgb, alpha, rgbInvert, alphaInvert;

    void apply(AColor& c, float f) const {
        if (rgb) c.color = c.color * (rgbInvert ? 1.0f - f : f);
        if (alpha) c.alpha = c.alpha * (alphaInvert ? 1.0f - f : f);
    }
    bool any() const { return rgb || alpha; }
};

}  // namespace

class TexParticleShape : public XsiPatternTexture {
public:
    explicit TexParticleShape(QuilPluginDesc* desc) : XsiPatternTexture(desc, 4) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("clr_txt", &baseColor);
        params->setParamCache("Falloff", &falloffType);
        params->setParamCache("FalloffX", &falloffX);
        params->setParamCache("FalloffY", &falloffY);
        params->setParamCache("FalloffRGB", &falloffUse.rgb);
        params->setParamCache("FalloffAlpha", &falloffUse.alpha);
        params->setParamCache("FalloffRGBInvert", &falloffUse.rgbInvert);
        params->setParamCache("FalloffAlphaInvert", &falloffUse.alphaInvert);
        params->setParamCache("FalloffStart", &falloffStart);
        params->setParamCache("FalloffEnd", &falloffEnd);
        params->setParamCache("Exponent", &exponent);
        params->setParamCache("GaussRate", &gaussRate);
        params->setParamCache("Shape", &shapeType);
        params->setParamCache("ShapeX", &shapeX);
        params->setParamCache("ShapeY", &shapeY);
        params->setParamCache("ShapeRGB", &shapeUse.rgb);
        params->setParamCache("ShapeAlpha", &shapeUse.alpha);
        params->setParamCache("ShapeRGBInvert", &shapeUse.rgbInvert);
        params->setParamCache("ShapeAlphaInvert", &shapeUse.alphaInvert);
        params->setParamCache("StepWidth", &stepWidth);
        params->setParamCache("SineScale", &sineScale);
        params->setParamCache("StarBranches", &starBranches);
        params->setParamCache("BeamWidth", &beamWidth);
        params->setParamCache("SymmetryWidth", &symmetryWidth);
        params->setParamCache("NoiseTime", &noiseTime);
        params->setParamCache("NoiseScale", &noiseScale);
        params->setParamCache("TurbTime", &turbTime);
        params->setParamCache("TurbScale", &turbScale);
        params->setParamCache("TurbLoFreq", &turbLoFreq);
        params->setParamCache("TurbHiFreq", &turbHiFreq);
        params->setParamCache("FracTime", &fracTime);
        params->setParamCache("FracScale", &fracScale);
        params->setParamCache("FracWeight", &fracWeight);
        params->setParamCache("FracGranular", &fracGranular);
        params->setParamCache("FracOctave", &fracOctaves);
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        AColor c = colorOr(baseColor, rc, defaultColor);
        if (falloffUse.any()) falloffUse.apply(c, falloff(uvw.x, uvw.y));
        if (shapeUse.any()) shapeUse.apply(c, shape(2.0f * (uvw.x - shapeX), 2.0f * (uvw.y - shapeY)));
        return c;
    }

    void getColorRange(AColor& min, AColor& max) override {
        min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        max = defaultColor;
        if (baseColor) {
            AColor lo;
            baseColor->getTexColorBounds(lo, max);
        }
    }

private:
    // Radial falloff about (FalloffX, FalloffY): 1 inside the start radius, 0 beyond the end
    // radius (r counts 1 at a uv distance of 0.5), shaped by the type between; reversed when
    // the start lies beyond the end.
    float falloff(float u, float v) const {
        if (falloffType < 1 || falloffType > 6) return 1.0f;
        const float dx = 2.0f * (u - falloffX), dy = 2.0f * (v - falloffY);
        const float r = std::sqrt(dx * dx + dy * dy);
        const bool reversed = falloffStart > falloffEnd;
        const float lo = std::min(falloffStart, falloffEnd);
        float hi = reversed ? falloffStart + 0.001f : falloffEnd;
        if (std::fabs(lo - hi) < 0.001f) hi = hi + 0.001f;
        const float t = r < lo ? 0.0f : (r > hi ? 1.0f : (r - lo) / (hi - lo));
        float a = std::min(1.0f, std::max(0.0f, 1.0f - t));
        if (a > 0.0f && a < 1.0f) a = shapeFalloff(a);
        return reversed ? 1.0f - a : a;
    }

    float shapeFalloff(float a) const {
        switch (falloffType) {
            case 2: return 1.0f - (1.0f - a) * (1.0f - a);
            case 3: return std::sqrt(a);
            case 4: return 1.0f - std::pow(1.0f - a, std::max(exponent, 0.001f));
            case 5: return a * a * (3.0f - 2.0f * a);
            case 6: {
                if (gaussRate < 0.001f) return a;
                const float k = -4.0f * gaussRate;
                return (1.0f - std::exp(k * a)) / (1.0f - std::exp(k));
            }
            default: return a;
        }
    }

    // The shape at (w, a), the point relative to the shape centre scaled so the unit disc has
    // radius 1.
    float shape(float w, float a) const {
        const float c = std::sqrt(w * w + a * a);
        switch (shapeType) {
            case Step:
                if (c > 1.0f || stepWidth < 0.0f || stepWidth >= 0.9999f) return 0.0f;
                if (c < 0.0001f || c < stepWidth) return 1.0f;
                return (1.0f - 1.0f / c) * stepWidth / (stepWidth - 1.0f);
            case Sine:
                if (c > 1.0f) return 0.0f;
                return std::max(0.0f, std::sin(1.5707964f * sineScale * (1.0f - c)));
            case Star:
                if (c > 1.0f) return 0.0f;
                if (c == 0.0f) return 1.0f;
                return (1.0f + std::cos(std::atan2(a / c, w / c) * starBranches)) / 2.0f;
            case Beam: {
                const float x = std::fabs(w);
                if (x > 1.0f || beamWidth <= 0.0001f) return 0.0f;
                if (x < beamWidth || beamWidth >= 1.0f) return 1.0f;
                return (1.0f - 1.0f / x) * beamWidth / (beamWidth - 1.0f);
            }
            case Symmetry: {
                if (symmetryWidth < 0.0001f) return 0.0f;
                const float m = std::max(std::fabs(w), std::fabs(a)) / symmetryWidth;
                return m > 1.0f ? 0.0f : 1.0f - m / 1.4142135f;
            }
            case Noise: return xsiValueNoise(w * noiseScale, a * noiseScale, noiseTime * noiseScale);
            case Turbulence: return turbulence(w, a);
            case Fractal: return fractal(w, a);
            default: return 1.0f;
        }
    }

    // Octaves from the low to the high frequency, each weighted by 1 / frequency and the sum
    // normalised; 0 when the two frequencies leave no octave. A low frequency still 0 (a high
    // one too small to quarter) cannot grow, and one whose weight overflows has none either.
    float turbulence(float w, float a) const {
        float lo = std::min(std::fabs(turbLoFreq), std::fabs(turbHiFreq));
        const float hi = std::max(std::fabs(turbLoFreq), std::fabs(turbHiFreq));
        if (lo == 0.0f) lo = 0.25f * hi;
        if (!std::isfinite(1.0f / lo)) return 0.0f;
        const float scale = turbScale * lo;
        float x = w * scale, y = a * scale, z = turbTime * scale;
        float total = 0.0f, sum = 0.0f;
        for (float f = lo; f < hi; f = 2.0f * f) {
            total += xsiValueNoise(x, y, z) / f;
            sum += 1.0f / f;
            x = 2.0f * x;
            y = 2.0f * y;
            z = 2.0f * z;
        }
        return sum > 0.0f ? total / sum : 0.0f;
    }

    // FracOctave octaves (at most 64), each FracGranular times the frequency of the one before
    // and weighted by 1 / FracGranular^FracWeight more; a ratio at or below 0 (or one whose
    // weight overflows) leaves the first octave alone. Growing weights pass the float range
    // within a few octaves: the octaves stop before one that would take the sum or the weights
    // there, where the quotient would be inf / inf.
    float fractal(float w, float a) const {
        float x = w * fracScale, y = a * fracScale, z = fracTime * fracScale;
        const float ratio = std::max(0.0f, fracGranular);
        const float h = 1.0f / std::pow(ratio, fracWeight);
        float j = xsiValueNoise(x, y, z);
        if (!(ratio > 0.0f) || !std::isfinite(h)) return j;
        float k = 1.0f, g = h;
        const int octaves = std::min(fracOctaves, maxFractalOctaves);
        for (int i = 1; i < octaves; ++i) {
            x = ratio * x;
            y = ratio * y;
            z = ratio * z;
            const float nextJ = j + xsiValueNoise(x, y, z) * g, nextK = k + g;
            if (!std::isfinite(nextJ) || !std::isfinite(nextK)) break;
            j = nextJ;
            k = nextK;
            g = g * h;
        }
        return j / k;
    }

    TextureInterface* baseColor = nullptr;
    int falloffType = 0;
    float falloffX = 0.5f, falloffY = 0.5f;
    FactorUse falloffUse{0, 1, 0, 0};
    float falloffStart = 0.0f, falloffEnd = 1.0f, exponent = 3.0f, gaussRate = 1.0f;
    int shapeType = 0;
    float shapeX = 0.5f, shapeY = 0.5f;
    FactorUse shapeUse{0, 1, 0, 0};
    float stepWidth = 0.4f, sineScale = 11.0f, starBranches = 4.0f, beamWidth = 0.02f, symmetryWidth = 0.2f;
    float noiseTime = 0.0f, noiseScale = 1.0f;
    float turbTime = 0.0f, turbScale = 1.0f, turbLoFreq = 1.0f, turbHiFreq = 4.0f;
    float fracTime = 0.0f, fracScale = 0.4f, fracWeight = 0.5f, fracGranular = 1.0f;
    int fracOctaves = 4;
};

TexParticleShapeDesc::TexParticleShapeDesc() : XsiPluginDesc(2008111407, "TexParticleShape", 0), params(0) {
    params.addParamTexture("clr_txt", -1, "Color texture, the particles'color");
    params.addParamInt("Falloff", 0, -1,
                       "Falloff Type - None(0), Linear(1), Square(2), Smooth(3), Cubic(4), Gaussian(5), "
                       "User-defined(6)");
    params.addParamFloat("FalloffX", 0.5f);
    params.addParamFloat("FalloffY", 0.5f);
    params.addParamInt("FalloffRGB", 0);
    params.addParamInt("FalloffAlpha", 1);
    params.addParamInt("FalloffRGBInvert", 0);
    params.addParamInt("FalloffAlphaInvert", 0);
    params.addParamFloat("FalloffStart", 0.0f);
    params.addParamFloat("FalloffEnd", 1.0f);
    params.addParamFloat("Exponent", 3.0f);
    params.addParamFloat("GaussRate", 1.0f);
    params.addParamInt("Shape", 0, -1,
                       "Shape - None(0), Step(1), Sine(2), Star3), Beam(4), Symmetry(5), Noise(6), Turbulence(7), "
                       "Fractal(8)");
    params.addParamFloat("ShapeX", 0.5f);
    params.addParamFloat("ShapeY", 0.5f);
    params.addParamInt("ShapeRGB", 0);
    params.addParamInt("ShapeAlpha", 1);
    params.addParamInt("ShapeRGBInvert", 0);
    params.addParamInt("ShapeAlphaInvert", 0);
    params.addParamFloat("StepWidth", 0.4f);
    params.addParamFloat("SineScale", 11.0f);
    params.addParamFloat("StarBranches", 4.0f);
    params.addParamFloat("BeamWidth", 0.02f);
    params.addParamFloat("SymmetryWidth", 0.2f);
    params.addParamFloat("NoiseTime", 0.0f);
    params.addParamFloat("NoiseScale", 1.0f);
    params.addParamFloat("TurbTime", 0.0f);
    params.addParamFloat("TurbScale", 1.0f);
    params.addParamFloat("TurbLoFreq", 1.0f);
    params.addParamFloat("TurbHiFreq", 4.0f);
    params.addParamFloat("FracTime", 0.0f);
    params.addParamFloat("FracScale", 0.4f);
    params.addParamFloat("FracWeight", 0.5f);
    params.addParamFloat("FracGranular", 1.0f);
    params.addParamInt("FracOctave", 4);
    publish(params);
}

Plugin* TexParticleShapeDesc::newPlugin(PluginBase*) { return new TexParticleShape(this); }
