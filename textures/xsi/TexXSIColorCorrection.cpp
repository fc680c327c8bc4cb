// TexXSIColorCorrection: gamma, contrast, then hue, saturation and level adjustments in HLS
// space on the colour of its input; alpha passes through.
#include <algorithm>
#include <cmath>

#include "framework/texture/CommonTexture.h"
#include "textures/xsi/XsiColorBounds.h"
#include "textures/xsi/XsiDescriptors.h"

using namespace QUtils;

namespace {

float clampTo(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// The contrast curve in double, for the components whose slope term leaves float range (from
// about 1.7e33 at contrast 1, 1.7e38 at contrast 0.5): in float the quotient is inf / inf, a NaN
// that the HLS step turns black; in double a component above 1 stays at least 1.
float wideContrastCurve(float x, float f) {
    const double e = (1.0 - 2.0 * double(x)) * f;
    return float(x < 0.5f ? x / (e + 1.0) : (e - x) / (e - 1.0));
}

// The contrast curve with slope factor f. It maps 0 to 0 and 1 to 1. For f >= 0 (contrast at
// least 0.5) it is finite on the whole line; for f < 0 it has a pole below 0 and one above 1,
// so there components outside [0, 1] pass unchanged. Infinite components pass unchanged too.
float contrastCurve(float x, float f) {
    if ((x < 0.0f || x > 1.0f) && (f < 0.0f || std::isinf(x))) return x;
    const float e = (1.0f - 2.0f * x) * f;
    if (!std::isfinite(e)) return wideContrastCurve(x, f);
    return x < 0.5f ? x / (e + 1.0f) : (e - x) / (e - 1.0f);
}

// One component of an HLS colour back in RGB, from the hue angle h.
float hlsComponent(float m1, float m2, float h) {
    h = (h / 360.0f - std::floor(h / 360.0f)) * 360.0f;
    if (h < 60.0f) return m1 + (m2 - m1) * h / 60.0f;
    if (h < 180.0f) return m2;
    if (h < 240.0f) return m1 + (m2 - m1) * (240.0f - h) / 60.0f;
    return m1;
}

}  // namespace

class TexXSIColorCorrection : public CommonTexture {
public:
    explicit TexXSIColorCorrection(QuilPluginDesc* desc) : CommonTexture(desc, 0) {
        QuilParameterList* params = getParameterList();
        if (!params) return;
        params->setParamCache("xsi_color", &color);
        params->setParamCache("gamma", &gamma);
        params->setParamCache("contrast", &contrast);
        params->setParamCache("hue", &hue);
        params->setParamCache("saturation", &saturation);
        params->setParamCache("level", &level);
    }

    AColor getColorValid(QuilContext& rc, bool*) override {
        return corrected(color ? color->getTexColor(rc) : AColor(0.0f, 0.0f, 0.0f, 1.0f));
    }

    void getColorBounds(AColor& min, AColor& max) override {
        if (!color) {
            min = AColor(0.0f, 0.0f, 0.0f, 0.0f);
            max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
            return;
        }
        mappedBounds(*color, min, max, [this](const AColor& c) { return corrected(c); });
    }

    Vector getBumpVector(QuilContext&, bool*) override { return Vector(0.0f, 0.0f, 0.0f); }

private:
    AColor corrected(const AColor& input) const {
        Color c = input.color;
        const float g = clampTo(gamma, 0.001f, 20.0f);
        if (g != 1.0f)
            for (int i = 0; i < 3; ++i) c[i] = std::pow(std::fabs(c[i]), 1.0f / g);
        const float k = 1.0f - contrast;
        const float a = k < 1e-5f ? 1e-5f : std::min(0.99999f, k);
        const float f = 1.0f / a - 2.0f;
        for (int i = 0; i < 3; ++i) c[i] = contrastCurve(c[i], f);
        return AColor(adjustedInHLS(c), input.alpha);
    }

    Color adjustedInHLS(const Color& c) const {
        const float mx = std::max(c.r, std::max(c.g, c.b)), mn = std::min(c.r, std::min(c.g, c.b));
        float L = (mx + mn) / 2.0f, S = 0.0f, H = 0.0f;
        const bool grey = mx == mn;
        if (!grey) {
            const float d = mx - mn;
            S = L <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
            if (c.r == mx)
                H = 60.0f * (c.g - c.b) / d;
            else if (c.g == mx)
                H = 60.0f * (2.0f + (c.b - c.r) / d);
            else
                H = 60.0f * (4.0f + (c.r - c.g) / d);
            if (H < 0.0f) H += 360.0f;
        }
        H += hue;
        if (H < 0.0f) H += 360.0f;
        if (H > 360.0f) H -= 360.0f;
        S = clampTo(S + saturation, 0.0f, 1.0f);
        L = clampTo(L + level, 0.0f, 1.0f);
        if (S == 0.0f || grey) return Color(L, L, L);
        const float m2 = L <= 0.5f ? L * (1.0f + S) : L + S - L * S;
        const float m1 = 2.0f * L - m2;
        return Color(hlsComponent(m1, m2, H + 120.0f), hlsComponent(m1, m2, H), hlsComponent(m1, m2, H - 120.0f));
    }

    TextureInterface* color = nullptr;
    float gamma = 1.0f, contrast = 0.5f, hue = 0.0f, saturation = 0.0f, level = 0.0f;
};

TexXSIColorCorrectionDesc::TexXSIColorCorrectionDesc() : XsiPluginDesc(2008112750, "TexXSIColorCorrection", 0) {
    params.addParamTexture("xsi_color", -1, "Input texture");
    params.addParamFloat("gamma", 1.0f, -1,
                         "Used to compensate for non-linearity in displays. Often used as a general brightness "
                         "control.");
    params.addParamFloat("contrast", 0.5f, -1,
                         "Increases and decreases the contrast levels between light and dark colors. 0.5 = no "
                         "change in contrast");
    params.addParamFloat("hue", 0.0f, -1,
                         "Controls a 360 degrees hue shift through the HLS color space spectrum without modifying "
                         "the intensity or saturation of the color");
    params.addParamFloat("saturation", 0.0f, -1,
                         "Adjusts the saturation, or amount of <pigment> in a color. A value of 1 results in no "
                         "white and all color; a value of 0 results in no color, just white light");
    params.addParamFloat("level", 0.0f, -1,
                         "Adjusts the level or luminance of a color. Similar to intensity or brightness");
    publish(params);
}

Plugin* TexXSIColorCorrectionDesc::newPlugin(PluginBase*) { return new TexXSIColorCorrection(this); }
