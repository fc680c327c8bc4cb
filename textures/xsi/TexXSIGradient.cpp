// TexXSIGradient: up to eight colour stops along one of six shapes over uv, with clipping,
// inversion and an alpha-to-grey mode; with "input" set (other than -1) the gradient is read at
// that one position instead of at the uvw. The stop table is rebuilt at every frame begin: stops
// at position -1 are dropped and the rest sorted by position.
#include <cmath>
#include <utility>

#include "qutils/QuilContext.h"
#include "textures/single/common/ColorInputs.h"
#include "textures/xsi/XsiDescriptors.h"
#include "textures/xsi/XsiPatternTexture.h"

using namespace QUtils;

namespace {

const int maxStops = 8;
const char* const colorNames[maxStops] = {"color1", "color2", "color3", "color4",
                                          "color5", "color6", "color7", "color8"};
const char* const positionNames[maxStops] = {"pos_color1", "pos_color2", "pos_color3", "pos_color4",
                                             "pos_color5", "pos_color6", "pos_color7", "pos_color8"};
const AColor transparentBlack(0.0f, 0.0f, 0.0f, 0.0f);
const double pi = double(3.1415927f);

double square(double x) { return x * x; }

// The gradient coordinate t(u, v) of each "gradient_type".
double vertical(double u, double v) { return v; }
double horizontal(double u, double v) { return u; }
double radialWave(double u, double v) { return std::sqrt(2.0 * (square(u - 0.5) + square(v - 0.5))); }
double radialRainbow(double u, double v) {
    if (v == 0.5) return 0.5;
    return std::acos((0.5 - v) / std::sqrt(square(u - 0.5) + square(v - 0.5))) / pi;
}
double diagonalDown(double u, double v) { return (u + v) / 2.0; }
double diagonalUp(double u, double v) { return std::fabs((1.0 + u - v) / 2.0); }

using Shape = double (*)(double, double);
const Shape shapes[] = {vertical, horizontal, radialWave, radialRainbow, diagonalDown, diagonalUp};

// Weight of x between two positions; the later stop alone where they coincide.
double segmentWeight(double x, float from, float to) { return to == from ? 1.0 : (x - from) / (double(to) - from); }

}  // namespace

class TexXSIGradient : public XsiPatternTexture {
public:
    explicit TexXSIGradient(QuilPluginDesc* desc) : XsiPatternTexture(desc, 0) {
        for (int i = 0; i < maxStops; ++i) {
            colorParams[i] = nullptr;
            positionParams[i] = -1.0f;
        }
        QuilParameterList* params = getParameterList();
        if (!params) return;
        for (int i = 0; i < maxStops; ++i) {
            params->setParamCache(colorNames[i], &colorParams[i]);
            params->setParamCache(positionNames[i], &positionParams[i]);
        }
        params->setParamCache("gradient_type", &gradientType);
        params->setParamCache("invert_direction", &invertDirection);
        params->setParamCache("clip", &clip);
        params->setParamCache("alpha_output", &alphaOutput);
        params->setParamCache("alpha_factor", &alphaFactor);
        params->setParamCache("input", &input);
    }

    void frameBegin(QuilRenderer* renderer) override {
        MappedTexture::frameBegin(renderer);
        // A type without a shape reads as vertical.
        shape = shapes[gradientType >= 0 && gradientType <= 5 ? gradientType : 0];
        buildStops();
        inputMode = input != -1.0f;
        if (inputMode) findInputSegment();
    }

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override {
        if (count == 0) return transparentBlack;
        if (inputMode) return inputColor(rc);
        double t = shape(uvw.x, uvw.y);
        if (invertDirection) t = 1.0 - t;
        if (t < position[0]) return clip ? transparentBlack : stopColor(0, rc);
        if (t > position[count - 1]) return clip ? transparentBlack : stopColor(count - 1, rc);
        if (count == 1) return stopColor(0, rc);
        int n = 0;
        for (int k = count - 2; k > 0; --k)
            if (t >= position[k]) {
                n = k;
                break;
            }
        AColor a = stopColor(n, rc), b = stopColor(n + 1, rc);
        if (alphaOutput) {
            const float g1 = floatOr(alphaFactor, rc, 1.0f), g2 = floatOr(alphaFactor, rc, 1.0f);
            a = AColor(Color(a.alpha * g1, a.alpha * g1, a.alpha * g1), a.alpha * g1);
            b = AColor(Color(b.alpha * g2, b.alpha * g2, b.alpha * g2), b.alpha * g2);
        }
        const float w = float(segmentWeight(t, position[n], position[n + 1]));
        return a + (b - a) * w;
    }

    void getColorRange(AColor& min, AColor& max) override {
        ColorRange range;
        range.include(AColor(0.0f, 0.0f, 0.0f, 1.0f), AColor(1.0f, 1.0f, 1.0f, 1.0f));
        for (int i = 0; i < count; ++i)
            if (colors[i]) range.includeInput(colors[i], transparentBlack);
        range.get(min, max);
    }

private:
    AColor stopColor(int i, QuilContext& rc) const { return colorOr(colors[i], rc, transparentBlack); }

    // Drops the stops at position -1 (the others keep their order), then sorts by position.
    void buildStops() {
        count = 0;
        for (int i = 0; i < maxStops; ++i) {
            if (positionParams[i] == -1.0f) continue;
            colors[count] = colorParams[i];
            position[count] = positionParams[i];
            ++count;
        }
        for (int j = 0; j < count - 1; ++j)
            for (int k = j + 1; k < count; ++k)
                if (position[j] > position[k]) {
                    std::swap(position[j], position[k]);
                    std::swap(colors[j], colors[k]);
                }
    }

    // The segment that "input" (clamped to 0..1) falls in and its weight there: index 0 before
    // the second stop's start, count past the last.
    void findInputSegment() {
        inputIndex = 0;
        inputFactor = std::fmin(1.0f, std::fmax(0.0f, input));
        if (count == 1) inputIndex = 1;
        if (count <= 1) return;
        for (int k = 1; k < count; ++k)
            if (position[k] - inputFactor >= 0.0001f) {
                inputIndex = k;
                inputFactor = float(segmentWeight(inputFactor, position[k - 1], position[k]));
                return;
            }
        inputIndex = count;
    }

    AColor inputColor(QuilContext& rc) const {
        if (inputIndex == 0) return stopColor(0, rc);
        if (inputIndex == count) return stopColor(count - 1, rc);
        const AColor a = stopColor(inputIndex - 1, rc), b = stopColor(inputIndex, rc);
        return a * (1.0f - inputFactor) + b * inputFactor;
    }

    // Parameter caches, in parameter order.
    TextureInterface* colorParams[maxStops];
    float positionParams[maxStops];
    int gradientType = 0;
    int invertDirection = 0, clip = 0, alphaOutput = 0;
    TextureFloatInterface* alphaFactor = nullptr;
    float input = -1.0f;

    // The frame's stops, sorted by position.
    TextureInterface* colors[maxStops] = {};
    float position[maxStops] = {};
    int count = 0;
    Shape shape = vertical;
    bool inputMode = false;
    int inputIndex = -1;
    float inputFactor = 0.0f;
};

TexXSIGradientDesc::TexXSIGradientDesc() : XsiPluginDesc(2007102219, "TexXSIGradient", 0), params(0) {
    for (const char* name : colorNames) params.addParamTexture(name);
    // The first two stops span 0..1; the others start disabled.
    for (int i = 0; i < maxStops; ++i) params.addParamFloat(positionNames[i], i < 2 ? float(i) : -1.0f);
    params.addParamInt("gradient_type", 0, -1,
                       "Gradient type: 0 (Vertical), 1(Horizontal), 2(Radial Wave), 3(RadialRainbow), "
                       "4(DiagonalDown), 5(DiagonalUp)");
    params.addParamBool("invert_direction", false, 1, "Inverts gradient directions if true");
    params.addParamBool("clip", false, -1,
                        "If true, the gradient ends at the edge of the outermost color. Otherwise the outermost "
                        "color bleeds over the untextured portion of the object");
    // The apostrophe is the typographic one of the single-byte code page (0x92).
    params.addParamBool("alpha_output", false, -1,
                        "If true, copies the gradient\x92s alpha channel into the RGB channels, creating a grayscale "
                        "image.");
    params.addParamTextureFloat("alpha_factor", -1,
                                "Determines the factor by which the Alpha is multiplied when it is copied into the RGB "
                                "channels");
    params.addParamFloat("input", -1.0f, -1, "Especially for XSI Gradient Mixer, when input type is scalar");
    publish(params);
}

Plugin* TexXSIGradientDesc::newPlugin(PluginBase*) { return new TexXSIGradient(this); }
